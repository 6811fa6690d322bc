#include "portable_math.hpp"

#include <cmath>
#include <limits>

namespace quantara {
namespace {

// ln 2 split so that k × LN2_HIGH is exact for the k that occur (|k| < 2^11).
constexpr double LN2_HIGH = 6.93147180369123816490e-01;
constexpr double LN2_LOW = 1.90821492927058770002e-10;
constexpr double SQRT_HALF = 0.70710678118654752440;

// ln x for a finite x > 0: x = m × 2^k with m in [√½, √2), and ln m = 2 atanh s with
// s = (m − 1) / (m + 1), |s| < 0.172, summed to s^25 (the next term is below 10^-20 of the sum).
double natural_log(double x) {
    int k = 0;
    double m = std::frexp(x, &k);  // exact: m in [0.5, 1)
    if (m < SQRT_HALF) {
        m *= 2.0;
        --k;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double series = 1.0 / 25.0;
    for (int n = 23; n >= 1; n -= 2) series = series * s2 + 1.0 / n;
    const double kd = static_cast<double>(k);
    return kd * LN2_HIGH + (2.0 * s * series + kd * LN2_LOW);
}

// e^t: t = k ln 2 + r with |r| <= ½ ln 2, e^r by its Taylor series to r^17, then scaled by 2^k
// (exact, as ldexp is).
double natural_exp(double t) {
    if (t > 709.8) return std::numeric_limits<double>::infinity();
    if (t < -745.2) return 0.0;
    const double k = std::nearbyint(t / 0.69314718055994530942);
    const double r = (t - k * LN2_HIGH) - k * LN2_LOW;
    double sum = 1.0;
    for (int n = 17; n >= 1; --n) sum = 1.0 + sum * r / n;
    return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace

double portable_pow(double x, double y) noexcept {
    if (std::isnan(x) || std::isnan(y) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x == 0.0) return y > 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return y > 0.0 ? x : 0.0;
    return natural_exp(y * natural_log(x));
}

}  // namespace quantara
