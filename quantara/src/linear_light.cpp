/*
 * Turns 8-bit sRGB codes and the palette into linear light on the first call, by filling the
 * 256-entry curve table and then looking each palette colour up in it.
 */
#include "linear_light.hpp"

#include <cmath>

#include "palette.hpp"
#include "portable_math.hpp"

namespace quantara {
namespace {

double srgb_to_linear(double code) {
    const double v = code / 255.0;
    // Code 10 is 0.0392 and takes the straight part, giving 0.00304; code 11 is 0.0431 and takes
    // the power.
    return v <= 0.04045 ? v / 12.92 : portable_pow((v + 0.055) / 1.055, 2.4);
}

LinearLightTables build_tables() {
    LinearLightTables tables{};
    for (std::size_t code = 0; code < 256; ++code) {
        tables.to_linear[code] = static_cast<float>(srgb_to_linear(static_cast<double>(code)));
    }
    for (std::size_t k = 0; k < PALETTE.size(); ++k) {
        tables.palette[k] = {tables.to_linear[PALETTE[k].r], tables.to_linear[PALETTE[k].g],
                             tables.to_linear[PALETTE[k].b]};
        for (std::size_t c = 0; c < 3; ++c) tables.palette_channels[c][k] = tables.palette[k][c];
        const float entry[3] = {tables.palette[k][0], tables.palette[k][1], tables.palette[k][2]};
        // Uses the same luminance() as nearest_linear_entry, so an exact palette colour is at
        // distance 0.
        tables.palette_channels[3][k] = luminance(entry);
    }
    return tables;
}

}  // namespace

const LinearLightTables& linear_light_tables() {
    static const LinearLightTables tables = build_tables();
    return tables;
}

}  // namespace quantara
