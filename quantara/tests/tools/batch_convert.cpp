// batch_convert: converts many pictures in one process, as the quantara program would, so that two
// builds of it (Linux and Windows) can be compared file by file without starting a program per
// conversion.
//
//   batch_convert OUTPUT_DIR LIST_FILE [option ...]
//
// LIST_FILE holds one input path a line. For the n-th input (from 1) and each dither mode (none,
// classic, linear, ordered), the picture is converted with the given options to
// OUTPUT_DIR/<n>-<mode>.pix; OUTPUT_DIR/results.txt gets one line per conversion with its name and
// the exit status the program would give (the message is left out: an I/O error's text is the
// system's own).
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "convert.hpp"
#include "failure.hpp"
#include "quantara/command_line.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string output_dir = argv[1];
    std::ifstream list(argv[2]);
    if (!list) return 2;
    std::vector<std::string> extra(argv + 3, argv + argc);
    std::ofstream results(output_dir + "/results.txt", std::ios::binary);
    std::string input;
    int number = 0;
    while (std::getline(list, input)) {
        if (input.empty()) continue;
        ++number;
        for (const char* mode : {"none", "classic", "linear", "ordered"}) {
            const std::string name = std::to_string(number) + "-" + mode + ".pix";
            std::vector<std::string> arguments = {"quantara", input, output_dir + "/" + name, "--dither-mode", mode};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            int status = 0;
            try {
                const auto options = quantara::parse_command_line(arguments);
                if (!options) {
                    status = 1;
                } else {
                    quantara::run_conversion(*options);
                }
            } catch (const quantara::UsageError&) {
                status = 1;
            } catch (const tolvane::Failure& failure) {
                status = failure.status();
            } catch (const std::bad_alloc&) {
                status = 101;
            }
            results << name << ' ' << status << '\n';
        }
    }
    return 0;
}
