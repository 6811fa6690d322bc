#include "resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

namespace quantara {

namespace {

// ---------------------------------------------------------------------------------------------
// Filter weights

// sin(pi × t) from additions and multiplications only, so that the weights come out bit for bit
// the same on every machine (the C library picks different code paths per processor). Exact 0 at
// whole t.
double sin_pi(double t) {
    const double whole = std::round(t);
    const double y = std::numbers::pi * (t - whole);  // |y| <= pi / 2
    const double y2 = y * y;
    // Taylor series to y^23; the first term left out is below 1e-18 at |y| = pi / 2.
    double sum = 0.0;
    for (int n = 23; n >= 3; n -= 2) sum = (sum + 1.0) * (-y2 / (n * (n - 1)));
    const double s = y * (1.0 + sum);
    return std::fmod(whole, 2.0) == 0.0 ? s : -s;
}

constexpr double LOBES = 3.0;

// The Lanczos kernel with three lobes: sinc(x) × sinc(x / 3) for |x| < 3, else 0.
double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (!(std::fabs(x) < LOBES)) return 0.0;
    const double px = std::numbers::pi * x;
    return LOBES * sin_pi(x) * sin_pi(x / LOBES) / (px * px);
}

// The filter along one axis: output sample i is the sum over k < count[i] of
// weights[offset[i] + k] × source sample first[i] + k. Windows never leave the source, and
// first[i] and first[i] + count[i] never decrease with i.
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::size_t> offset;
    std::vector<float> weights;
    std::uint32_t max_count = 0;

    std::uint32_t end(std::size_t i) const { return first[i] + count[i]; }
};

// Every output sample is its own source sample, weight 1.
AxisWeights identity_weights(std::uint32_t size) {
    AxisWeights axis;
    axis.first.resize(size);
    axis.count.assign(size, 1);
    axis.offset.resize(size);
    axis.weights.assign(size, 1.0f);
    for (std::uint32_t i = 0; i < size; ++i) {
        axis.first[i] = i;
        axis.offset[i] = i;
    }
    axis.max_count = size == 0 ? 0 : 1;
    return axis;
}

// Lanczos weights from `src` samples to `dst` samples (both above 0). Pixel centres map onto
// each other: output i sits at source position (i + 0.5) × scale − 0.5. When shrinking, the
// kernel is stretched by the scale so that every source sample contributes. The window is cut at
// the edges of the source and the remaining weights are scaled to sum to 1.
AxisWeights lanczos_weights(std::uint32_t src, std::uint32_t dst) {
    if (src == dst) return identity_weights(dst);
    const double scale = static_cast<double>(src) / static_cast<double>(dst);
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    const double last = static_cast<double>(src) - 1.0;

    AxisWeights axis;
    axis.first.resize(dst);
    axis.count.resize(dst);
    axis.offset.resize(dst);
    std::vector<double> taps;
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * scale - 0.5;
        // Source samples strictly inside (centre − support, centre + support), within the source.
        const double lo = std::clamp(std::floor(centre - support) + 1.0, 0.0, last);
        const double hi = std::clamp(std::ceil(centre + support) - 1.0, lo, last);
        const auto first = static_cast<std::uint32_t>(lo);
        const auto count = static_cast<std::uint32_t>(hi - lo) + 1;
        taps.resize(count);
        double sum = 0.0;
        for (std::uint32_t k = 0; k < count; ++k) {
            taps[k] = lanczos3((static_cast<double>(first + k) - centre) / stretch);
            sum += taps[k];
        }
        axis.first[i] = first;
        axis.count[i] = count;
        axis.offset[i] = axis.weights.size();
        axis.max_count = std::max(axis.max_count, count);
        for (std::uint32_t k = 0; k < count; ++k) axis.weights.push_back(static_cast<float>(taps[k] / sum));
    }
    return axis;
}

// ---------------------------------------------------------------------------------------------
// Sample conversion

// The two inner loops that carry most of the work are compiled twice, for every x86-64 processor
// and once more for those with AVX2 (twice the width), and picked when the program starts. The
// AVX2 copies do the same operations in the same order (no fused multiply-add), so the results are
// bit for bit the same on every processor.
#define QUANTARA_KERNEL [[gnu::always_inline]] inline

template <class T>
QUANTARA_KERNEL void to_float_kernel(const T* __restrict in, float* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]);
}

// Rounded to the nearest integer and clamped to the sample range; NaN gives 0.
template <class T>
T to_integer_sample(float v, float max) {
    if (!(v > 0.0f)) return 0;
    if (v >= max) return static_cast<T>(max);
    return static_cast<T>(v + 0.5f);
}

void store(const float* in, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = to_integer_sample<std::uint8_t>(in[i], 255.0f);
}
void store(const float* in, std::uint16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = to_integer_sample<std::uint16_t>(in[i], 65535.0f);
}
void store(const float* in, float* out, std::size_t n) { std::memcpy(out, in, n * sizeof(float)); }

// ---------------------------------------------------------------------------------------------
// Lanczos resampling

// The vertical pass along whole rows: sum[i] gets w[k] × rows[k × stride + i] added for
// k < M, one row after the other, or is set from them when `Start` (the first row of its window).
// A fixed M lets the sum stay in a register while several rows are added to it.
template <std::size_t M, bool Start>
QUANTARA_KERNEL void add_rows_kernel(float* __restrict sum, const float* __restrict rows, std::size_t stride,
                                     const float* w, std::size_t n) {
    float weight[M];
    for (std::size_t k = 0; k < M; ++k) weight[k] = w[k];
    for (std::size_t i = 0; i < n; ++i) {
        float v = Start ? weight[0] * rows[i] : sum[i] + weight[0] * rows[i];
        for (std::size_t k = 1; k < M; ++k) v += weight[k] * rows[k * stride + i];
        sum[i] = v;
    }
}

// Up to ROW_BATCH rows at a time.
constexpr std::size_t ROW_BATCH = 8;
static_assert(ROW_BATCH <= RowSource::MAX_BLOCK);

template <bool Start>
QUANTARA_KERNEL void add_rows_kernel(float* sum, const float* rows, std::size_t stride, const float* w, std::size_t count,
                                     std::size_t n) {
    switch (count) {
        case 1: add_rows_kernel<1, Start>(sum, rows, stride, w, n); break;
        case 2: add_rows_kernel<2, Start>(sum, rows, stride, w, n); break;
        case 3: add_rows_kernel<3, Start>(sum, rows, stride, w, n); break;
        case 4: add_rows_kernel<4, Start>(sum, rows, stride, w, n); break;
        case 5: add_rows_kernel<5, Start>(sum, rows, stride, w, n); break;
        case 6: add_rows_kernel<6, Start>(sum, rows, stride, w, n); break;
        case 7: add_rows_kernel<7, Start>(sum, rows, stride, w, n); break;
        default: add_rows_kernel<8, Start>(sum, rows, stride, w, n); break;
    }
}

QUANTARA_KERNEL void add_rows_kernel(float* sum, const float* rows, std::size_t stride, const float* w, std::size_t count,
                                     bool start, std::size_t n) {
    if (start) {
        add_rows_kernel<true>(sum, rows, stride, w, count, n);
    } else {
        add_rows_kernel<false>(sum, rows, stride, w, count, n);
    }
}

using AddRows = void (*)(float*, const float*, std::size_t, const float*, std::size_t, bool, std::size_t);
using U8ToFloat = void (*)(const std::uint8_t*, float*, std::size_t);
using U16ToFloat = void (*)(const std::uint16_t*, float*, std::size_t);

// The inner loops the resampler calls, in the widest version this processor runs.
struct Kernels {
    AddRows add_rows;
    U8ToFloat u8_to_float;
    U16ToFloat u16_to_float;
};

void add_rows_baseline(float* sum, const float* rows, std::size_t stride, const float* w, std::size_t count, bool start,
                       std::size_t n) {
    add_rows_kernel(sum, rows, stride, w, count, start, n);
}
void u8_to_float_baseline(const std::uint8_t* in, float* out, std::size_t n) { to_float_kernel(in, out, n); }
void u16_to_float_baseline(const std::uint16_t* in, float* out, std::size_t n) { to_float_kernel(in, out, n); }

#if defined(__x86_64__) && defined(__GNUC__)
#define QUANTARA_AVX2 1
[[gnu::target("avx2")]] void add_rows_avx2(float* sum, const float* rows, std::size_t stride, const float* w,
                                           std::size_t count, bool start, std::size_t n) {
    add_rows_kernel(sum, rows, stride, w, count, start, n);
}
[[gnu::target("avx2")]] void u8_to_float_avx2(const std::uint8_t* in, float* out, std::size_t n) {
    to_float_kernel(in, out, n);
}
[[gnu::target("avx2")]] void u16_to_float_avx2(const std::uint16_t* in, float* out, std::size_t n) {
    to_float_kernel(in, out, n);
}
#endif

const Kernels& kernels() {
    static const Kernels chosen = [] {
#ifdef QUANTARA_AVX2
        if (__builtin_cpu_supports("avx2")) return Kernels{add_rows_avx2, u8_to_float_avx2, u16_to_float_avx2};
#endif
        return Kernels{add_rows_baseline, u8_to_float_baseline, u16_to_float_baseline};
    }();
    return chosen;
}

void to_float(const std::uint8_t* in, float* out, std::size_t n) { kernels().u8_to_float(in, out, n); }
void to_float(const std::uint16_t* in, float* out, std::size_t n) { kernels().u16_to_float(in, out, n); }
void to_float(const float* in, float* out, std::size_t n) { std::memcpy(out, in, n * sizeof(float)); }

void add_rows(float* sum, const float* rows, std::size_t stride, const float* w, std::size_t count, bool start, std::size_t n) {
    kernels().add_rows(sum, rows, stride, w, count, start, n);
}

// The horizontal pass over one row of pixels with C channels. Two partial sums per channel keep
// the additions of neighbouring taps independent of each other.
template <std::size_t C>
void filter_row(const float* in, float* out, const AxisWeights& axis) {
    const std::size_t width = axis.first.size();
    for (std::size_t x = 0; x < width; ++x) {
        const float* w = axis.weights.data() + axis.offset[x];
        const float* p = in + static_cast<std::size_t>(axis.first[x]) * C;
        const std::size_t n = axis.count[x];
        float even[C];
        float odd[C];
        for (std::size_t c = 0; c < C; ++c) {
            even[c] = w[0] * p[c];
            odd[c] = 0.0f;
        }
        std::size_t k = 1;
        for (; k + 1 < n; k += 2) {
            for (std::size_t c = 0; c < C; ++c) {
                odd[c] += w[k] * p[k * C + c];
                even[c] += w[k + 1] * p[(k + 1) * C + c];
            }
        }
        if (k < n) {
            for (std::size_t c = 0; c < C; ++c) odd[c] += w[k] * p[k * C + c];
        }
        for (std::size_t c = 0; c < C; ++c) out[x * C + c] = even[c] + odd[c];
    }
}

void filter_row(const float* in, float* out, const AxisWeights& axis, int channels) {
    switch (channels) {
        case 1: filter_row<1>(in, out, axis); break;
        case 2: filter_row<2>(in, out, axis); break;
        case 3: filter_row<3>(in, out, axis); break;
        default: filter_row<4>(in, out, axis); break;
    }
}

// The Lanczos filter applied to a stream of source rows, in two passes, one per axis.
// Source rows go through the horizontal pass as they are read ("horizontal first"), or output
// rows go through it once the vertical pass has made them ("vertical first"). Which one is cheaper
// depends on the shape; the vertical pass runs along whole rows and costs far less per tap.
template <class T>
class LanczosResampler {
public:
    // `target` is a part of the full_width × full_height result whose axes `xs` and `ys` describe
    // (axis_part); the order of the passes is the full result's, so that the part's samples are
    // the full result's.
    LanczosResampler(RowSource& source, Picture& target, const AxisWeights& xs, const AxisWeights& ys,
                     std::uint32_t full_width, std::uint32_t full_height)
        : source_(source), target_(target), xs_(xs), ys_(ys), channels_(source.layout().channels) {
        const std::size_t src_row = std::size_t{source.width()} * source.layout().channels;
        const std::size_t full_row = std::size_t{full_width} * source.layout().channels;
        const double x_taps = static_cast<double>(xs.weights.size()) * channels_;
        const double y_taps = static_cast<double>(ys.weights.size());
        const double horizontal_first = x_taps * source.height() + y_taps * static_cast<double>(full_row) / VERTICAL_ADVANTAGE;
        const double vertical_first = y_taps * static_cast<double>(src_row) / VERTICAL_ADVANTAGE + x_taps * full_height;
        horizontal_first_ = horizontal_first < vertical_first;
        const std::size_t dst_row = target.row_samples();
        mid_row_ = horizontal_first_ ? dst_row : src_row;
        filtered_.resize(dst_row);
    }

    void run() {
        // When shrinking, each source row feeds far fewer output rows than an output row reads
        // source rows; when enlarging it is the other way round.
        const std::size_t ring = push_ring();
        if (ring <= ys_.max_count) {
            push(ring);
        } else {
            pull();
        }
    }

private:
    static constexpr double VERTICAL_ADVANTAGE = 4.0;
    static constexpr std::size_t SLICE = 1024;
    static constexpr bool CONVERTS = !std::is_same_v<T, float>;

    std::uint32_t rows_end() const { return ys_.end(ys_.first.size() - 1); }

    // The most output rows that `push` keeps open at once.
    std::size_t push_ring() const {
        const auto rows = static_cast<std::uint32_t>(ys_.first.size());
        std::size_t most = 0;
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        for (std::uint32_t r = ys_.first.front(); lo < rows; r += batch_rows(r)) {
            const std::uint32_t next = r + batch_rows(r);
            while (hi < rows && ys_.first[hi] < next) ++hi;
            most = std::max<std::size_t>(most, hi - lo);
            while (lo < hi && ys_.end(lo) <= next) ++lo;
        }
        return most;
    }

    static const T* row(const RowBlock& block, std::size_t k) { return reinterpret_cast<const T*>(block.row(k)); }

    std::uint32_t batch_rows(std::uint32_t r) const {
        return static_cast<std::uint32_t>(std::min<std::size_t>(ROW_BATCH, rows_end() - r));
    }

    // A source row as floats into `out` (mid_row_ samples), after the horizontal pass when that
    // comes first.
    void read_row(const T* row, float* out) {
        if (!horizontal_first_) {
            to_float(row, out, mid_row_);
            return;
        }
        const float* floats;
        if constexpr (CONVERTS) {
            converted_.resize(std::size_t{source_.width()} * source_.layout().channels);
            to_float(row, converted_.data(), converted_.size());
            floats = converted_.data();
        } else {
            floats = row;
        }
        filter_row(floats, out, xs_, channels_);
    }

    // Output row y from its vertical sum, after the horizontal pass when that comes second.
    void finish_row(std::uint32_t y, const float* sum) {
        if (!horizontal_first_) {
            filter_row(sum, filtered_.data(), xs_, channels_);
            sum = filtered_.data();
        }
        store(sum, target_.mutable_row<T>(y), filtered_.size());
    }

    // Shrinking: source rows are read once, a batch at a time, and added to the sums of the output
    // rows whose windows hold them; an output row is finished after its window's last row.
    void push(std::size_t ring) {
        std::vector<float> sums(ring * mid_row_);
        const auto rows = static_cast<std::uint32_t>(ys_.first.size());
        std::uint32_t lo = 0;  // the oldest unfinished output row
        std::uint32_t hi = 0;  // one past the newest started output row
        for (std::uint32_t r = ys_.first.front(); lo < rows; r += batch_rows(r)) {
            const std::uint32_t count = batch_rows(r);
            while (hi < rows && ys_.first[hi] < r + count) ++hi;
            const RowBlock block = source_.rows(r, count);
            if (!horizontal_first_ && CONVERTS) {
                // Vertical first from 8 or 16 bits: convert a slice of each row at a time, so that
                // the slices stay in the fastest cache while they are added to every open sum.
                batch_.resize(ROW_BATCH * SLICE);
                for (std::size_t begin = 0; begin < mid_row_; begin += SLICE) {
                    const std::size_t n = std::min(SLICE, mid_row_ - begin);
                    for (std::uint32_t k = 0; k < count; ++k) {
                        to_float(row(block, k) + begin, batch_.data() + k * SLICE, n);
                    }
                    add_batch(r, count, lo, hi, sums.data(), ring, batch_.data(), SLICE, begin, n);
                }
            } else if (!horizontal_first_) {
                // Floats are added straight from the picture.
                const float* first = reinterpret_cast<const float*>(block.first);
                const std::size_t stride = count > 1 ? block.stride / sizeof(float) : 0;
                add_batch(r, count, lo, hi, sums.data(), ring, first, stride, 0, mid_row_);
            } else {
                batch_.resize(ROW_BATCH * mid_row_);
                for (std::uint32_t k = 0; k < count; ++k) read_row(row(block, k), batch_.data() + k * mid_row_);
                add_batch(r, count, lo, hi, sums.data(), ring, batch_.data(), mid_row_, 0, mid_row_);
            }
            while (lo < hi && ys_.end(lo) <= r + count) {
                finish_row(lo, sums.data() + (lo % ring) * mid_row_);
                ++lo;
            }
        }
    }

    // Adds source rows r to r + count − 1 (samples [begin, begin + n) of each, found at
    // `batch` + k × stride) to the open sums lo to hi − 1, each with its own window.
    void add_batch(std::uint32_t r, std::uint32_t count, std::uint32_t lo, std::uint32_t hi, float* sums, std::size_t ring,
                   const float* batch, std::size_t stride, std::size_t begin, std::size_t n) {
        for (std::uint32_t y = lo; y < hi; ++y) {
            const std::uint32_t from = std::max(r, ys_.first[y]);
            const std::uint32_t to = std::min(r + count, ys_.end(y));
            if (from >= to) continue;
            add_rows(sums + (y % ring) * mid_row_ + begin, batch + (from - r) * stride, stride,
                     ys_.weights.data() + ys_.offset[y] + (from - ys_.first[y]), to - from, from == ys_.first[y], n);
        }
    }

    // Enlarging: every output row reads its window from a ring of the most recent source rows.
    void pull() {
        const std::size_t ring = ys_.max_count;
        std::vector<float> rows(ring * mid_row_);
        std::vector<float> sum(mid_row_);
        std::uint32_t next = ys_.first.front();  // the next source row to read
        for (std::uint32_t y = 0; y < ys_.first.size(); ++y) {
            for (; next < ys_.end(y); ++next) read_row(row(source_.rows(next, 1), 0), rows.data() + (next % ring) * mid_row_);
            const float* w = ys_.weights.data() + ys_.offset[y];
            for (std::uint32_t k = 0; k < ys_.count[y]; ++k) {
                const float* row = rows.data() + ((ys_.first[y] + k) % ring) * mid_row_;
                add_rows(sum.data(), row, 0, w + k, 1, k == 0, mid_row_);
            }
            finish_row(y, sum.data());
        }
    }

    RowSource& source_;
    Picture& target_;
    const AxisWeights& xs_;
    const AxisWeights& ys_;
    int channels_;
    bool horizontal_first_ = false;
    std::size_t mid_row_ = 0;        // samples per row between the two passes
    std::vector<float> converted_;   // a whole source row as floats, for the horizontal pass
    std::vector<float> batch_;       // rows (or slices of rows) on their way into the sums
    std::vector<float> filtered_;    // an output row after the horizontal pass
};

// The entries [from, from + n) of an axis, each with its own taps; the weight table stays whole
// (the offsets point into it).
AxisWeights axis_part(const AxisWeights& axis, std::uint32_t from, std::uint32_t n) {
    if (from == 0 && n == axis.first.size()) return axis;
    AxisWeights part;
    part.first.assign(axis.first.begin() + from, axis.first.begin() + from + n);
    part.count.assign(axis.count.begin() + from, axis.count.begin() + from + n);
    part.offset.assign(axis.offset.begin() + from, axis.offset.begin() + from + n);
    part.weights = axis.weights;
    part.max_count = n == 0 ? 0 : *std::max_element(part.count.begin(), part.count.end());
    return part;
}

Picture resample_lanczos(RowSource& picture, std::uint32_t width, std::uint32_t height, Window part) {
    // The result first: a size that cannot be had fails before any table is made for it.
    Picture result = Picture::allocate(part.width, part.height, picture.layout());
    const AxisWeights xs = axis_part(lanczos_weights(picture.width(), width), part.x, part.width);
    const AxisWeights ys = axis_part(lanczos_weights(picture.height(), height), part.y, part.height);
    switch (picture.layout().type) {
        case SampleType::U8: LanczosResampler<std::uint8_t>(picture, result, xs, ys, width, height).run(); break;
        case SampleType::U16: LanczosResampler<std::uint16_t>(picture, result, xs, ys, width, height).run(); break;
        case SampleType::F32: LanczosResampler<float>(picture, result, xs, ys, width, height).run(); break;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Nearest neighbour

// Source index floor((i + 0.5) × scale) for each output index, kept inside the source.
std::vector<std::uint32_t> nearest_indices(std::uint32_t src, std::uint32_t dst) {
    const double scale = static_cast<double>(src) / static_cast<double>(dst);
    std::vector<std::uint32_t> indices(dst);
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double position = std::floor((static_cast<double>(i) + 0.5) * scale);
        indices[i] = static_cast<std::uint32_t>(std::min(position, static_cast<double>(src) - 1.0));
    }
    return indices;
}

template <std::size_t PixelBytes>
void copy_nearest(RowSource& picture, Picture& result, const std::vector<std::uint32_t>& xs,
                  const std::vector<std::uint32_t>& ys) {
    for (std::uint32_t y = 0; y < ys.size(); ++y) {
        const std::byte* in = picture.rows(ys[y], 1).first;
        std::byte* out = result.mutable_row<std::byte>(y);
        for (std::size_t x = 0; x < xs.size(); ++x) {
            std::memcpy(out + x * PixelBytes, in + static_cast<std::size_t>(xs[x]) * PixelBytes, PixelBytes);
        }
    }
}

Picture resample_nearest(RowSource& picture, std::uint32_t width, std::uint32_t height, Window part) {
    Picture result = Picture::allocate(part.width, part.height, picture.layout());
    std::vector<std::uint32_t> xs = nearest_indices(picture.width(), width);
    std::vector<std::uint32_t> ys = nearest_indices(picture.height(), height);
    xs = std::vector<std::uint32_t>(xs.begin() + part.x, xs.begin() + part.x + part.width);
    ys = std::vector<std::uint32_t>(ys.begin() + part.y, ys.begin() + part.y + part.height);
    switch (picture.layout().pixel_bytes()) {
        case 1: copy_nearest<1>(picture, result, xs, ys); break;
        case 2: copy_nearest<2>(picture, result, xs, ys); break;
        case 3: copy_nearest<3>(picture, result, xs, ys); break;
        case 4: copy_nearest<4>(picture, result, xs, ys); break;
        case 6: copy_nearest<6>(picture, result, xs, ys); break;
        case 8: copy_nearest<8>(picture, result, xs, ys); break;
        case 12: copy_nearest<12>(picture, result, xs, ys); break;
        default: copy_nearest<16>(picture, result, xs, ys); break;
    }
    return result;
}

}  // namespace

Picture resample(RowSource& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter) {
    return resample(source, width, height, filter, Window{0, 0, width, height});
}

Picture resample(RowSource& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter, Window part) {
    if (part.width == 0 || part.height == 0) return Picture::allocate(part.width, part.height, source.layout());
    if (source.width() == 0 || source.height() == 0) return Picture::zeroed(part.width, part.height, source.layout());
    if (source.width() == width && source.height() == height) {
        // The same size: the rows as they come.
        Picture result = Picture::allocate(part.width, part.height, source.layout());
        const std::size_t pixel = source.layout().pixel_bytes();
        for (std::uint32_t y = 0; y < part.height; ++y) {
            std::memcpy(result.mutable_row<std::byte>(y), source.rows(part.y + y, 1).first + part.x * pixel,
                        std::size_t{part.width} * pixel);
        }
        return result;
    }
    if (filter == ResampleFilter::Nearest) return resample_nearest(source, width, height, part);
    return resample_lanczos(source, width, height, part);
}

}  // namespace quantara
