// The viewer model of the quality benchmark: how far a 16-colour picture looks from the picture it
// was made from, seen from a little way off.
//
// Both pictures go to linear light (the sRGB transfer curve), each channel is blurred by a Gaussian
// of sigma 1.5 pixels, and the blurred colours go to CIELAB (D65 white). The score is the mean
// CIEDE2000 difference over all pixels, and the SSIM of the blurred L* planes.
#pragma once

#include <cstdint>
#include <vector>

namespace quality {

// An 8-bit sRGB picture, three bytes a pixel, rows packed from the top.
struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

struct Lab {
    double L = 0;
    double a = 0;
    double b = 0;
};

// One channel of a picture, width × height values, rows packed.
struct Plane {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<double> values;
};

// An sRGB sample (0 to 1) in linear light, by the IEC 61966-2-1 curve.
double srgb_to_linear(double encoded) noexcept;

// Linear-light sRGB (0 to 1 each) in CIELAB. XYZ by the IEC 61966-2-1 matrix; the reference white
// is the matrix's own white (D65: X 0.95047, Y 1, Z 1.08883), so sRGB white is L* 100, a* b* 0.
Lab linear_rgb_to_lab(double r, double g, double b) noexcept;

// The CIEDE2000 colour difference (kL = kC = kH = 1), as Sharma, Wu and Dalal (2005) state it.
double ciede2000(const Lab& first, const Lab& second) noexcept;

// The Gaussian of the viewer model: sigma 1.5 pixels, cut at 5 pixels (3 sigma, rounded up) from
// the centre, so an 11-tap kernel.
inline constexpr double BLUR_SIGMA = 1.5;
inline constexpr int BLUR_RADIUS = 5;

// `plane` blurred by the Gaussian, rows then columns. Near an edge the taps that fall outside the
// picture are left out and the others renormalised to a sum of 1 (no clamping or mirroring of
// samples), so a flat plane stays flat up to its edges.
Plane gaussian_blur(const Plane& plane);

// SSIM (Wang et al. 2004) of two planes of L* values (0 to 100): local means, variances and
// covariance under the same Gaussian window as the blur (sigma 1.5, 11 × 11, renormalised at the
// edges), constants C1 = (0.01 × 100)² and C2 = (0.03 × 100)², averaged over every pixel.
double ssim(const Plane& first, const Plane& second);

// A picture as the viewer sees it: each pixel's blurred colour in CIELAB.
std::vector<Lab> viewed_lab(const RgbPicture& picture);

struct Score {
    double delta_e = 0;  // mean CIEDE2000 over the pixels; lower is better
    double ssim = 0;     // SSIM of the L* planes; 1 is identical
};

// `result` against `reference`; both must have the same size.
Score score(const RgbPicture& reference, const RgbPicture& result);

}  // namespace quality
