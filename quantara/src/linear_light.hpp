// The sRGB transfer curve as tables: 8-bit sRGB values to linear light and back, and the palette
// in linear light. Linear values run from 0 (black) to 1 (full intensity).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quantara {

// Steps of the table that encodes linear light back to 8 bits: fine enough that neighbouring
// 8-bit codes near black, 0.0003 apart in linear light, fall on different steps.
inline constexpr std::size_t LINEAR_ENCODE_STEPS = 16384;

struct LinearLightTables {
    std::array<float, 256> to_linear;                          // 8-bit sRGB code to linear light
    std::array<std::uint8_t, LINEAR_ENCODE_STEPS + 1> to_srgb;  // step i (linear i / STEPS) to its nearest code
    std::array<std::array<float, 3>, 16> palette;              // PALETTE in linear light
};

// The tables, built on first use.
const LinearLightTables& linear_light_tables();

// The 8-bit sRGB code of a linear value, which must lie in 0..1.
inline std::uint8_t encode_linear(const LinearLightTables& tables, float v) noexcept {
    return tables.to_srgb[static_cast<std::size_t>(v * static_cast<float>(LINEAR_ENCODE_STEPS) + 0.5f)];
}

// `v` limited to 0..1.
inline float clamp_unit(float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace quantara
