/*
 * Judges how different two pictures look by reducing each to blurred CIELAB colours and comparing
 * them pixel by pixel. Data runs from score() into viewed_lab(), which looks up linear light,
 * blurs each channel and converts to Lab; the colours then go to ciede2000() and their L values to
 * ssim(). ssim() draws its local statistics from the same blur, so both measures share one window.
 * The state kept between calls is two tables, the blur kernel and the 8-bit linear-light table,
 * each built on first use and constant afterwards.
 */
#include "colour_model.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quality {
namespace {

constexpr double DEGREES = 180.0 / std::numbers::pi;

// The IEC 61966-2-1 matrix from linear sRGB to XYZ.
constexpr std::array<std::array<double, 3>, 3> SRGB_TO_XYZ = {{
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
}};

// The XYZ coordinate of r = g = b = 1. Dividing by this sum rather than a separately rounded white
// keeps greys at a and b of 0, up to rounding.
constexpr double row_sum(std::size_t row) { return SRGB_TO_XYZ[row][0] + SRGB_TO_XYZ[row][1] + SRGB_TO_XYZ[row][2]; }

// CIELAB's cube-root function with its linear part near black.
double lab_f(double t) noexcept {
    // The branches meet at t = (6/29)³, about 0.00886, where both give 6/29. At t = 0 the linear
    // part gives 4/29, which makes L exactly black: 116 × 4/29 - 16 = 0.
    constexpr double delta = 6.0 / 29.0;
    if (t > delta * delta * delta) return std::cbrt(t);
    return t / (3.0 * delta * delta) + 4.0 / 29.0;
}

double pow7(double x) noexcept {
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// Hue angle in degrees, 0 to 360; 0 for a neutral colour.
double hue_degrees(double b, double a) noexcept {
    if (a == 0 && b == 0) return 0;
    const double h = std::atan2(b, a) * DEGREES;
    // atan2 gives -180 to 180, so the lower half turn is moved up: b = -1, a = 0 gives -90,
    // returned as 270.
    return h < 0 ? h + 360 : h;
}

double cos_degrees(double d) noexcept { return std::cos(d / DEGREES); }
double sin_degrees(double d) noexcept { return std::sin(d / DEGREES); }

std::array<double, 2 * BLUR_RADIUS + 1> gaussian_kernel() {
    std::array<double, 2 * BLUR_RADIUS + 1> kernel{};
    for (int i = -BLUR_RADIUS; i <= BLUR_RADIUS; ++i) {
        // Left unnormalised: the centre tap is 1 and the outermost exp(-25 / 4.5), about 0.004.
        // blur_pass divides by the weights it used.
        kernel[static_cast<std::size_t>(i + BLUR_RADIUS)] = std::exp(-(i * i) / (2 * BLUR_SIGMA * BLUR_SIGMA));
    }
    return kernel;
}

// One pass of the blur along rows (`step` 1) or columns (`step` width) of `in`.
void blur_pass(const Plane& in, Plane& out, bool along_rows) {
    static const auto kernel = gaussian_kernel();
    // Signed, because position + k goes below zero near the first edge.
    const auto width = static_cast<std::ptrdiff_t>(in.width);
    const auto height = static_cast<std::ptrdiff_t>(in.height);
    const std::ptrdiff_t length = along_rows ? width : height;
    const std::ptrdiff_t step = along_rows ? 1 : width;
    for (std::ptrdiff_t y = 0; y < height; ++y) {
        for (std::ptrdiff_t x = 0; x < width; ++x) {
            const std::ptrdiff_t position = along_rows ? x : y;
            const std::ptrdiff_t here = y * width + x;
            double sum = 0;
            double weight = 0;
            for (std::ptrdiff_t k = -BLUR_RADIUS; k <= BLUR_RADIUS; ++k) {
                // Tested on the position along the axis, not on the index: at x = 0 the tap k = -1
                // would otherwise read the end of the row above.
                if (position + k < 0 || position + k >= length) continue;
                const double w = kernel[static_cast<std::size_t>(k + BLUR_RADIUS)];
                sum += w * in.values[static_cast<std::size_t>(here + k * step)];
                weight += w;
            }
            // The centre tap is always inside, so weight is at least 1. `out` must not be `in`,
            // since later pixels still read the unblurred values.
            out.values[static_cast<std::size_t>(here)] = sum / weight;
        }
    }
}

Plane multiply(const Plane& first, const Plane& second) {
    Plane product{first.width, first.height, std::vector<double>(first.values.size())};
    for (std::size_t i = 0; i < first.values.size(); ++i) product.values[i] = first.values[i] * second.values[i];
    return product;
}

}  // namespace

double srgb_to_linear(double encoded) noexcept {
    // For 8-bit samples this branch covers 0 to 10: 10 / 255 is 0.0392, 11 / 255 is 0.0431.
    if (encoded <= 0.04045) return encoded / 12.92;
    return std::pow((encoded + 0.055) / 1.055, 2.4);
}

Lab linear_rgb_to_lab(double r, double g, double b) noexcept {
    const auto xyz = [&](std::size_t row) {
        return SRGB_TO_XYZ[row][0] * r + SRGB_TO_XYZ[row][1] * g + SRGB_TO_XYZ[row][2] * b;
    };
    const double fx = lab_f(xyz(0) / row_sum(0));
    const double fy = lab_f(xyz(1) / row_sum(1));
    const double fz = lab_f(xyz(2) / row_sum(2));
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double ciede2000(const Lab& first, const Lab& second) noexcept {
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double c_mean7 = pow7((c1 + c2) / 2);
    // Stretches a for weak colours: g is 0.5 at zero chroma, about 0.146 at a mean of 25, and
    // nears 0 for vivid ones. The constant pow7(25) keeps the denominator above zero for two
    // greys.
    const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + pow7(25))));
    const double a1 = (1 + g) * first.a;
    const double a2 = (1 + g) * second.a;
    const double c1p = std::hypot(a1, first.b);
    const double c2p = std::hypot(a2, second.b);
    const double h1p = hue_degrees(first.b, a1);
    const double h2p = hue_degrees(second.b, a2);

    const double delta_l = second.L - first.L;
    const double delta_c = c2p - c1p;
    double delta_h_angle = 0;
    // A neutral colour has no hue, so the difference stays 0 if either is neutral.
    if (c1p * c2p != 0) {
        delta_h_angle = h2p - h1p;
        // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20.
        if (delta_h_angle > 180) delta_h_angle -= 360;
        if (delta_h_angle < -180) delta_h_angle += 360;
    }
    const double delta_h = 2 * std::sqrt(c1p * c2p) * sin_degrees(delta_h_angle / 2);

    const double l_mean = (first.L + second.L) / 2;
    const double c_mean_p = (c1p + c2p) / 2;
    // With a neutral colour the sum stays unhalved: its hue is 0, so the sum is the other colour's
    // hue.
    double h_mean = h1p + h2p;
    if (c1p * c2p != 0) {
        if (std::abs(h1p - h2p) <= 180) {
            h_mean /= 2;
        } else {
            // Averages across the 0/360 seam: 350 and 20 sum to 370 and give 5, while 340 and 10
            // sum to 350 and give 355.
            h_mean = h_mean < 360 ? (h_mean + 360) / 2 : (h_mean - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * cos_degrees(h_mean - 30) + 0.24 * cos_degrees(2 * h_mean) +
                     0.32 * cos_degrees(3 * h_mean + 6) - 0.20 * cos_degrees(4 * h_mean - 63);
    const double delta_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double c_mean_p7 = pow7(c_mean_p);
    const double r_c = 2 * std::sqrt(c_mean_p7 / (c_mean_p7 + pow7(25)));
    const double l_off = (l_mean - 50) * (l_mean - 50);
    // 1 at a mean L of 50, rising to about 1.75 at 0 or 100, so lightness differences count less
    // at the extremes.
    const double s_l = 1 + 0.015 * l_off / std::sqrt(20 + l_off);
    const double s_c = 1 + 0.045 * c_mean_p;
    const double s_h = 1 + 0.015 * c_mean_p * t;
    const double r_t = -sin_degrees(2 * delta_theta) * r_c;

    const double dl = delta_l / s_l;
    const double dc = delta_c / s_c;
    const double dh = delta_h / s_h;
    // The cross term can be negative, but r_t stays between -2 and 2, so the sum under the root
    // cannot fall below zero beyond rounding.
    return std::sqrt(dl * dl + dc * dc + dh * dh + r_t * dc * dh);
}

Plane gaussian_blur(const Plane& plane) {
    // A second plane is needed because each pass reads neighbours. Two 11-tap passes do the work
    // of a 121-tap window.
    Plane across{plane.width, plane.height, std::vector<double>(plane.values.size())};
    blur_pass(plane, across, true);
    Plane blurred{plane.width, plane.height, std::vector<double>(plane.values.size())};
    blur_pass(across, blurred, false);
    return blurred;
}

double ssim(const Plane& first, const Plane& second) {
    if (first.width != second.width || first.height != second.height) {
        throw std::invalid_argument("SSIM of planes of different sizes");
    }
    // Avoids 0 / 0 in the final mean; two empty planes count as identical.
    if (first.values.empty()) return 1;
    constexpr double c1 = (0.01 * 100) * (0.01 * 100);
    constexpr double c2 = (0.03 * 100) * (0.03 * 100);
    const Plane mean1 = gaussian_blur(first);
    const Plane mean2 = gaussian_blur(second);
    const Plane square1 = gaussian_blur(multiply(first, first));
    const Plane square2 = gaussian_blur(multiply(second, second));
    const Plane cross = gaussian_blur(multiply(first, second));
    double sum = 0;
    for (std::size_t i = 0; i < first.values.size(); ++i) {
        const double m1 = mean1.values[i];
        const double m2 = mean2.values[i];
        // Mean of squares minus square of the mean, valid because the blur weights sum to 1. c2
        // keeps the denominator positive where a plane is flat.
        const double variance1 = square1.values[i] - m1 * m1;
        const double variance2 = square2.values[i] - m2 * m2;
        const double covariance = cross.values[i] - m1 * m2;
        sum += ((2 * m1 * m2 + c1) * (2 * covariance + c2)) / ((m1 * m1 + m2 * m2 + c1) * (variance1 + variance2 + c2));
    }
    return sum / static_cast<double>(first.values.size());
}

std::vector<Lab> viewed_lab(const RgbPicture& picture) {
    static const auto linear = [] {
        std::array<double, 256> table{};
        for (std::size_t v = 0; v < table.size(); ++v) table[v] = srgb_to_linear(static_cast<double>(v) / 255);
        return table;
    }();
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    // The loops below index pixels by count alone, so a short buffer would be read past its end.
    if (picture.pixels.size() != count * 3) throw std::invalid_argument("picture of the wrong byte count");
    std::array<Plane, 3> channels;
    for (std::size_t c = 0; c < 3; ++c) {
        channels[c] = {picture.width, picture.height, std::vector<double>(count)};
        for (std::size_t i = 0; i < count; ++i) channels[c].values[i] = linear[picture.pixels[i * 3 + c]];
        // Blurring must come before the Lab conversion, as light mixes linearly and Lab values do
        // not.
        channels[c] = gaussian_blur(channels[c]);
    }
    std::vector<Lab> lab(count);
    for (std::size_t i = 0; i < count; ++i) {
        lab[i] = linear_rgb_to_lab(channels[0].values[i], channels[1].values[i], channels[2].values[i]);
    }
    return lab;
}

Score score(const RgbPicture& reference, const RgbPicture& result) {
    if (reference.width != result.width || reference.height != result.height) {
        throw std::invalid_argument("pictures of different sizes");
    }
    const std::vector<Lab> seen_reference = viewed_lab(reference);
    const std::vector<Lab> seen_result = viewed_lab(result);
    Plane lightness_reference{reference.width, reference.height, std::vector<double>(seen_reference.size())};
    Plane lightness_result = lightness_reference;
    double total = 0;
    for (std::size_t i = 0; i < seen_reference.size(); ++i) {
        total += ciede2000(seen_reference[i], seen_result[i]);
        lightness_reference.values[i] = seen_reference[i].L;
        lightness_result.values[i] = seen_result[i].L;
    }
    Score result_score;
    // Empty pictures get a difference of 0, in line with the SSIM of 1 for empty planes.
    result_score.delta_e = seen_reference.empty() ? 0 : total / static_cast<double>(seen_reference.size());
    result_score.ssim = ssim(lightness_reference, lightness_result);
    return result_score;
}

}  // namespace quality
