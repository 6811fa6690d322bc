#include "linear_light.hpp"

#include <cmath>

#include "palette.hpp"

namespace quantara {
namespace {

double srgb_to_linear(double code) {
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double linear) {
    const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return v * 255.0;
}

LinearLightTables build_tables() {
    LinearLightTables tables{};
    for (std::size_t code = 0; code < 256; ++code) {
        tables.to_linear[code] = static_cast<float>(srgb_to_linear(static_cast<double>(code)));
    }
    for (std::size_t i = 0; i <= LINEAR_ENCODE_STEPS; ++i) {
        const double code = std::round(linear_to_srgb(static_cast<double>(i) / LINEAR_ENCODE_STEPS));
        tables.to_srgb[i] = static_cast<std::uint8_t>(code < 0.0 ? 0.0 : (code > 255.0 ? 255.0 : code));
    }
    for (std::size_t k = 0; k < PALETTE.size(); ++k) {
        tables.palette[k] = {tables.to_linear[PALETTE[k].r], tables.to_linear[PALETTE[k].g],
                             tables.to_linear[PALETTE[k].b]};
    }
    return tables;
}

}  // namespace

const LinearLightTables& linear_light_tables() {
    static const LinearLightTables tables = build_tables();
    return tables;
}

}  // namespace quantara
