// libFuzzer entry point for the conversions that read a picture row by row: the first byte picks
// JPEG, PNG, TIFF or WebP (bits 0 and 1), the key (bit 2), the filter (bit 3), whether the file's
// orientation is applied (bit 4) and where the picture goes (bits 5 to 7: the centre crop, a
// gravity, a focus, a fit, an explicit crop), the rest is the file. Each input is converted both ways, row by row
// and decoded whole, to a small target; the two must refuse alike or give the same indices.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "convert.hpp"
#include "failure.hpp"

namespace {

constexpr const char* EXTENSIONS[] = {".jpg", ".png", ".tif", ".webp"};

struct Outcome {
    bool failed = false;
    std::string message;
    quantara::IndexBuffer indices;
};

Outcome convert(const quantara::ConvertOptions& options, quantara::ReadMode mode) {
    Outcome outcome;
    try {
        const quantara::FinalPicture picture = quantara::prepare_final_picture(options, mode);
        outcome.indices = quantara::quantize_final_picture(picture, options);
    } catch (const tolvane::Failure& failure) {
        outcome.failed = true;
        outcome.message = failure.what();
    }
    return outcome;
}

// The input as a file whose extension names its format; removed when done.
class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size, const char* extension) {
        path_ = "/tmp/quantara-fuzz-stream-XXXXXX";
        path_ += extension;
        const int fd = ::mkstemps(path_.data(), static_cast<int>(std::string(extension).size()));
        if (fd < 0) std::abort();
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd, data + written, size - written);
            if (n <= 0) std::abort();
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~InputFile() { ::unlink(path_.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const InputFile file(data + 1, size - 1, EXTENSIONS[data[0] % 4]);
    quantara::ConvertOptions options;
    options.input_path = file.path();
    options.target_w = 24;
    options.target_h = 10;
    options.key_mode = data[0] & 4 ? quantara::KeyMode::Alpha : quantara::KeyMode::None;
    options.nearest = (data[0] & 8) != 0;
    options.orient = (data[0] & 16) == 0;
    switch ((data[0] >> 5) & 7) {
        case 1: options.gravity = quantara::Gravity::North; break;
        case 2: options.gravity = quantara::Gravity::SouthEast; break;
        case 3:
            options.gravity = quantara::Gravity::Focus;
            options.focus = {0.8, 0.2};
            break;
        case 4: options.fit = true; break;
        case 5:
            options.fit = true;
            options.gravity = quantara::Gravity::SouthWest;
            options.border = 3;
            break;
        case 6: options.crop = quantara::Window{1, 1, 7, 5}; break;
        case 7:
            options.fit = true;
            options.crop = quantara::Window{0, 1, 3, 2};
            break;
        default: break;
    }
    const Outcome rows = convert(options, quantara::ReadMode::Rows);
    const Outcome whole = convert(options, quantara::ReadMode::Whole);
    if (rows.failed != whole.failed || rows.message != whole.message || rows.indices != whole.indices) {
        std::fprintf(stderr, "row by row: %s\nwhole:      %s\n", rows.failed ? rows.message.c_str() : "(converted)",
                     whole.failed ? whole.message.c_str() : "(converted)");
        std::abort();
    }
    return 0;
}
