// libFuzzer entry point for the conversions that read a picture row by row: the first byte picks
// JPEG, PNG, TIFF or WebP (bits 0 and 1), the key (bit 2), the filter (bit 3), whether the file's
// orientation is applied (bit 4) and where the picture goes (bits 5 to 7: the centre crop, a
// gravity, a focus, a fit, an explicit crop), the rest is the file. Each input is converted both ways, row by row
// and decoded whole, to a small target; the two must refuse alike or give the same indices.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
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
        // A name of its own in the temporary directory, made exclusively.
        static std::mt19937_64 generator{std::random_device{}()};
        const std::filesystem::path directory = std::filesystem::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            path_ = (directory / ("quantara-fuzz-stream-" + std::to_string(generator()) + extension)).string();
            std::FILE* file = std::fopen(path_.c_str(), "wbx");
            if (file == nullptr) {
                if (attempt < 100) continue;
                std::abort();
            }
            const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
            if (std::fclose(file) != 0 || !written) std::abort();
            break;
        }
    }
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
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
