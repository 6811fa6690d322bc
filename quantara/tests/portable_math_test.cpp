#include "portable_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quantara {
namespace {

// The tables that use the power are single precision: what must hold is that the portable power,
// rounded to float, is the float the C library's pow gives, for the arguments the tables use.
// (On Linux, glibc's pow is the reference the stored outputs were made with.)
TEST(PortablePow, GivesTheLibrarysFloatsForTheLinearLightTable) {
    for (int code = 11; code < 256; ++code) {
        const double base = (code / 255.0 + 0.055) / 1.055;
        EXPECT_EQ(static_cast<float>(portable_pow(base, 2.4)), static_cast<float>(std::pow(base, 2.4))) << code;
    }
}

TEST(PortablePow, GivesTheLibrarysFloatsForGammaTablesOverTheWholeRange) {
    int differing = 0;
    for (int step = 1; step <= 10000; ++step) {
        const double gamma = step / 1000.0;
        for (int k = 0; k < 256; ++k) {
            const double v = k / 255.0;
            const float portable = static_cast<float>(portable_pow(v, 1.0 / gamma));
            const float library = static_cast<float>(std::pow(v, 1.0 / gamma));
            if (portable != library) {
                ++differing;
                ADD_FAILURE() << "gamma " << gamma << ", value " << k << ": " << portable << " against " << library;
            }
            if (differing > 10) return;
        }
    }
}

TEST(PortablePow, EdgesAndAccuracy) {
    EXPECT_EQ(portable_pow(0.0, 2.4), 0.0);
    EXPECT_EQ(portable_pow(1.0, 1e300), 1.0);
    EXPECT_EQ(portable_pow(0.25, 0.0), 1.0);
    EXPECT_EQ(portable_pow(0.5, 2000.0), 0.0);
    EXPECT_TRUE(std::isnan(portable_pow(-0.5, 2.0)));
    EXPECT_TRUE(std::isnan(portable_pow(std::numeric_limits<double>::quiet_NaN(), 2.0)));
    // Within a few units in the last place, times the size of the exponent y ln x (its rounding
    // error grows with it), over many magnitudes.
    for (double x : {1e-300, 1e-5, 0.01, 0.3, 0.999999, 1.000001, 7.0, 1e10}) {
        for (double y : {-3.5, -0.1, 0.1, 0.4166, 1.0, 2.4, 10.0}) {
            const double expected = std::pow(x, y);
            if (expected == 0.0 || std::isinf(expected) || expected < 1e-290 || expected > 1e290) continue;
            const double tolerance = 2e-15 + 2.5e-16 * std::fabs(y * std::log(x));
            EXPECT_NEAR(portable_pow(x, y) / expected, 1.0, tolerance) << x << "^" << y;
        }
    }
}

}  // namespace
}  // namespace quantara
