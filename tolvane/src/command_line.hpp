// The tolvane command line: a command word, its paths and its options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvane::tool {

inline constexpr std::string_view USAGE =
    "Usage: tolvane <command> <arguments>\n"
    "  tolvane view <in.pix> <out.png> [--scale N]      render a .pix picture as a PNG, N x N per pixel (1 to 16)\n"
    "  tolvane list <in.pak>                            list an archive's records and check every rule\n"
    "  tolvane extract <in.pak> <directory> [--force]   write an archive's files into a directory\n"
    "  tolvane map <in.prg> [--gap N]                   show where a load file's bytes lie";

// Exit statuses: success 0; wrong arguments 1; an input that breaks the rules of its format, or an
// archive entry that cannot be extracted safely, 2; any other failure (I/O, memory) 101.
inline constexpr int USAGE_STATUS = 1;
inline constexpr int INVALID_STATUS = 2;

inline constexpr std::uint32_t MAX_SCALE = 16;
// Zero bytes that end a run in `map`, unless told otherwise.
inline constexpr std::uint32_t DEFAULT_GAP = 16;
inline constexpr std::uint32_t MAX_GAP = 65536;

struct ViewCommand {
    std::string input;
    std::string output;
    std::uint32_t scale = 1;
};

struct ListCommand {
    std::string input;
};

struct ExtractCommand {
    std::string input;
    std::string directory;
    bool force = false;
};

struct MapCommand {
    std::string input;
    std::uint32_t gap = DEFAULT_GAP;
};

// "tolvane help", "--help" or "-h": the usage text on standard output, status 0.
struct HelpCommand {};

using Command = std::variant<HelpCommand, ViewCommand, ListCommand, ExtractCommand, MapCommand>;

// The command of `arguments` (the program's name first). Options may stand anywhere after the
// command word; "--" ends them, so that a path may begin with "-". Throws tolvane::Failure with
// status 1 and a message followed by the usage text when the arguments do not fit.
Command parse_command_line(const std::vector<std::string>& arguments);

}  // namespace tolvane::tool
