// The quality benchmark's program: how good each dither mode's 16-colour picture looks.
//
//   quality_score <picture> <work_dir> [width height]
//       Prepares the picture as a conversion does (key mode none, Lanczos, 320 × 144 unless told),
//       writes that 8-bit picture before quantizing as <work_dir>/reference.ppm and each dither
//       mode's result, rendered in the palette, as <work_dir>/<mode>.ppm, and prints one line per
//       mode: "<mode> <mean CIEDE2000> <SSIM>".
//   quality_score --score <reference> <result>...
//       Scores pictures made elsewhere against a reference: one line "<name> <mean CIEDE2000>
//       <SSIM>" each, the name being the result's file name without its extension. Any format
//       quantara reads; the sizes must match.
//
// Scores follow the viewer model of colour_model.hpp. Errors go to standard error, status 1.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour_model.hpp"
#include "quantara/command_line.hpp"
#include "convert.hpp"
#include "quantara/dither_mode.hpp"
#include "load_picture.hpp"
#include "palette.hpp"
#include "rgba8.hpp"
#include "quantize.hpp"

namespace {

quality::RgbPicture drop_alpha(const quantara::RgbaPicture& picture) {
    quality::RgbPicture rgb{picture.width, picture.height, {}};
    rgb.pixels.reserve(picture.pixels.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        rgb.pixels.insert(rgb.pixels.end(), {picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]});
    }
    return rgb;
}

quality::RgbPicture render(const quantara::IndexBuffer& indices, std::uint32_t width, std::uint32_t height) {
    quality::RgbPicture rgb{width, height, {}};
    rgb.pixels.reserve(indices.size() * 3);
    for (const std::uint8_t index : indices) {
        const quantara::PaletteColour colour = quantara::PALETTE[index & 15U];
        rgb.pixels.insert(rgb.pixels.end(), {colour.r, colour.g, colour.b});
    }
    return rgb;
}

void write_ppm(const std::string& path, const quality::RgbPicture& picture) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.pixels.data()),
              static_cast<std::streamsize>(picture.pixels.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

quality::RgbPicture load_rgb(const std::string& path) {
    return drop_alpha(quantara::to_rgba8(quantara::load_picture(path)));
}

void print_score(const std::string& label, const quality::Score& score) {
    std::printf("%s %.4f %.5f\n", label.c_str(), score.delta_e, score.ssim);
}

std::uint32_t parse_size(const std::string& text) {
    const auto value = quantara::parse_unsigned(text, 65535);
    if (!value || *value == 0) throw std::runtime_error("not a size: " + text);
    return static_cast<std::uint32_t>(*value);
}

void score_modes(const std::vector<std::string>& arguments) {
    quantara::ConvertOptions options;
    options.input_path = arguments[0];
    options.key_mode = quantara::KeyMode::None;
    if (arguments.size() == 4) {
        options.target_w = parse_size(arguments[2]);
        options.target_h = parse_size(arguments[3]);
    }
    const std::string work_dir = arguments[1];
    const quantara::FinalPicture final_picture = quantara::prepare_final_picture(options);
    const quality::RgbPicture reference = drop_alpha(final_picture.picture);
    write_ppm(work_dir + "/reference.ppm", reference);
    for (const quantara::DitherMode mode : quantara::DITHER_MODES) {
        const quantara::IndexBuffer indices =
            quantara::quantize_picture(final_picture.picture, options.key_mode, final_picture.mask, mode);
        const quality::RgbPicture result = render(indices, reference.width, reference.height);
        const std::string word(quantara::dither_mode_word(mode));
        write_ppm(work_dir + "/" + word + ".ppm", result);
        print_score(word, quality::score(reference, result));
    }
}

void score_files(const std::vector<std::string>& arguments) {
    const quality::RgbPicture reference = load_rgb(arguments[0]);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string name = std::filesystem::path(arguments[i]).stem().string();
        print_score(name, quality::score(reference, load_rgb(arguments[i])));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (!arguments.empty() && arguments[0] == "--score" && arguments.size() >= 3) {
            score_files({arguments.begin() + 1, arguments.end()});
        } else if (arguments.size() == 2 || (arguments.size() == 4 && arguments[0] != "--score")) {
            score_modes(arguments);
        } else {
            std::fputs("usage: quality_score <picture> <work_dir> [width height]\n"
                       "       quality_score --score <reference> <result>...\n",
                       stderr);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quality_score: %s\n", error.what());
        return 1;
    }
    return 0;
}
