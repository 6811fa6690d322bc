#include "view.hpp"

#include <bit>
#include <string>
#include <variant>

#include "byte_sink.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "input_file.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

int run_view(const ViewCommand& command) {
    const Bytes file = read_input(command.input);

    // Everything about the input is settled before the output is touched, so that a refused
    // input leaves an existing output file as it was.
    const Pix4Reading reading = read_pix4(file);
    if (const auto* problem = std::get_if<Pix4Problem>(&reading)) {
        throw Failure("Not a valid .pix file " + quoted(command.input) + ": " + problem->text, INVALID_STATUS);
    }
    const Pix4View& picture = std::get<Pix4View>(reading);
    if (picture.empty()) {
        // A valid file, but a PNG needs at least one pixel.
        throw Failure("Cannot render " + quoted(command.input) + ": the picture is empty (" +
                          size_text(picture.width, picture.height) + ")",
                      INVALID_STATUS);
    }

    {
        OutputFile output = [&] {
            try {
                return OutputFile::create(command.output);
            } catch (const IoError& error) {
                throw Failure("Failed to create " + quoted(command.output) + ": " + error.description(), FATAL_STATUS);
            }
        }();
        FileSink sink(output);
        try {
            write_png(picture, command.scale, sink);
            output.close();
        } catch (const IoError& error) {
            throw Failure("Failed to write " + quoted(command.output) + ": " + error.description(), FATAL_STATUS);
        } catch (const PngError& error) {
            throw Failure("Failed to write " + quoted(command.output) + ": " + error.what(), FATAL_STATUS);
        }
    }

    const int colours = std::popcount(used_indices(picture));
    print_out("Rendered " + command.input + " -> " + command.output + " (" + size_text(picture.width, picture.height) +
              ", " + std::to_string(colours) + " of 16 colours used, PNG " +
              size_text(std::uint64_t{picture.width} * command.scale, std::uint64_t{picture.height} * command.scale) +
              ")");
    return 0;
}

}  // namespace tolvane::tool
