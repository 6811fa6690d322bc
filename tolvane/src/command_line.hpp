// The tolvane command line: a command word, its paths and its options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// quantara's options, word lists and number rules, so that preview reads its options as quantara
// does.
#include "quantara/command_line.hpp"

// The commands, their options and their usage texts.
#include "commands.hpp"

namespace tolvane::tool {

// Exit statuses: success 0; wrong arguments 1; an input that breaks the rules of its format, or an
// archive entry that cannot be extracted safely, 2; any other failure (I/O, memory) 101.
inline constexpr int USAGE_STATUS = 1;
inline constexpr int INVALID_STATUS = 2;

inline constexpr std::uint32_t MAX_SCALE = 16;
// Zero bytes that end a run in `map`, unless told otherwise.
inline constexpr std::uint32_t DEFAULT_GAP = 16;
inline constexpr std::uint32_t MAX_GAP = 65536;
// The most steps `build` runs at a time.
inline constexpr std::uint32_t MAX_JOBS = 256;

// "-" as an output path: the PNG goes to standard output and the report to standard error.
inline constexpr std::string_view STANDARD_OUTPUT = "-";

struct ViewCommand {
    std::string input;
    std::string output;
    std::uint32_t scale = 1;
    bool transparent = false;  // index 0 fully transparent in the PNG
    bool force = false;        // replace an existing output that is not a PNG
};

// The conversion settings of quantara, read strictly: every option quantara takes (the input and
// output paths are not used).
using ConversionSettings = quantara::ConvertOptions;

struct PreviewCommand {
    std::string input;
    std::string output;
    ConversionSettings settings;
    std::uint32_t scale = 1;
    bool compare = false;  // the reference beside every dither mode
    bool force = false;
};

struct InfoCommand {
    std::vector<std::string> inputs;
};

struct ListCommand {
    std::string input;
};

struct ExtractCommand {
    std::string input;
    std::string directory;
    bool force = false;
    bool verbose = false;  // one line per extracted file
};

struct MapCommand {
    std::string input;
    std::uint32_t gap = DEFAULT_GAP;
};

struct StudioCommand {
    std::string source;     // a picture or a directory of pictures; empty: the current directory
    std::uint16_t port = 0;  // 0: any free port
    std::string out;        // where saved files go; empty: the current directory
};

struct BuildCommand {
    std::string file = "Tolvanefile";  // the project file, as typed
    unsigned jobs = 0;                 // steps at a time; 0: one per core
    bool dry_run = false;              // show what would run, run nothing
    bool always = false;               // run every step, up to date or not
};

// "tolvane help", "--help" or "-h": the usage text on standard output, status 0; with a command
// word ("tolvane help view", "tolvane view --help"), that command's usage.
struct HelpCommand {
    std::string command;  // empty: every command
};

// "tolvane --version": the name and version on standard output.
struct VersionCommand {};

// No arguments at all: the usage text on standard error, status 1.
struct NoCommand {};

using Command = std::variant<NoCommand, HelpCommand, VersionCommand, ViewCommand, PreviewCommand, InfoCommand,
                             ListCommand, ExtractCommand, MapCommand, StudioCommand, BuildCommand>;

// The version of the tool chain, set once by the build.
std::string_view version();

// The command of `arguments` (the program's name first). Options may stand anywhere after the
// command word, written "--name value" or "--name=value"; "--" ends them, so that a path may begin
// with "-". Throws tolvane::Failure with status 1 and one line, "<what is wrong>. Try 'tolvane
// --help'.", when the arguments do not fit.
Command parse_command_line(const std::vector<std::string>& arguments);

}  // namespace tolvane::tool
