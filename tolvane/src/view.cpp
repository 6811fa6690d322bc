#include "view.hpp"

#include <bit>
#include <string>
#include <variant>

#include "console.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "input_file.hpp"
#include "pak_reader.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"
#include "safe_output.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

std::string quoted(const std::string& path) { return "'" + display_name(path) + "'"; }

}  // namespace

void write_png_output(const OutputPlan& plan, const std::string& output, const Pix4View& picture, std::uint32_t scale,
                      bool transparent_zero) {
    write_output(plan, output, [&](ByteSink& sink) {
        try {
            write_png(picture, scale, sink, transparent_zero);
        } catch (const PngError& error) {
            throw Failure("Failed to write " + quoted(output) + ": " + error.what(), FATAL_STATUS);
        }
    });
}

void print_report(const OutputPlan& plan, const std::string& line) {
    // With the PNG on standard output, the report must not end up inside it.
    if (plan.to_standard_output) {
        print_err(line);
    } else {
        print_out(line);
    }
}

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

    const OutputPlan plan = plan_output(command.output, command.input, command.force);
    write_png_output(plan, command.output, picture, command.scale, command.transparent);

    const int colours = std::popcount(used_indices(picture));
    print_report(
        plan,
        "Rendered " + display_name(command.input) + " -> " + display_name(command.output) + " (" +
            size_text(picture.width, picture.height) + ", " + std::to_string(colours) + " of 16 colours used, PNG " +
            size_text(std::uint64_t{picture.width} * command.scale, std::uint64_t{picture.height} * command.scale) +
            ")");
    return 0;
}

}  // namespace tolvane::tool
