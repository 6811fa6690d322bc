// Powers computed from additions, multiplications and divisions only, so that a table built with
// them comes out bit for bit the same whatever C library the program is linked with (their pow
// functions may differ in the last place).
#pragma once

namespace quantara {

// x to the power y for 0 <= x (NaN for a negative x or a NaN argument). Its relative error is a
// few units in the last place, times 1 + |y ln x| (the rounding of the exponent): a result rounded
// to single precision is the correctly rounded one but for values within a hair of a boundary.
double portable_pow(double x, double y) noexcept;

}  // namespace quantara
