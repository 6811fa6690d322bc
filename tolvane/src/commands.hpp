// tolvane's commands and their options, each described once: the usage texts, the reading of the
// command line and the bash completion are all made from this table.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::tool {

// One option of a command.
struct CommandOption {
    std::string_view name;
    std::string_view alias;       // the short form, empty for none
    std::string_view value_name;  // how usage texts name the value ("N", "DIR"); empty for a flag
    std::string_view help;        // what it does, as usage texts show it; "\n" continues it
    bool value_is_directory;      // completions offer directories for its value

    constexpr bool takes_value() const noexcept { return !value_name.empty(); }
};

// One command word: the paths it takes, what it does and its options.
struct CommandSpec {
    std::string_view word;
    std::string_view paths;        // as usage lines show them
    std::string_view summary;      // its line under it in the usage of every command
    std::string_view description;  // the lines of its own usage before its options
    bool converts;                 // takes quantara's options too, listed before its own
    std::span<const CommandOption> options;
    std::string_view notes;  // the lines of its own usage after its options; empty for none
};

inline constexpr CommandOption SCALE_OPTION = {
    "--scale", "", "N", "every pixel becomes an N x N block (1 to 16, default 1)", false};
inline constexpr CommandOption FORCE_PNG_OPTION = {
    "--force", "", "", "replace an existing output even when it is not a PNG", false};

inline constexpr std::array<CommandOption, 3> VIEW_OPTIONS = {{
    SCALE_OPTION,
    {"--transparent", "", "", "index 0 is fully transparent in the PNG", false},
    FORCE_PNG_OPTION,
}};
inline constexpr std::array<CommandOption, 3> PREVIEW_OPTIONS = {{
    SCALE_OPTION,
    {"--compare", "", "",
     "one PNG: the reference, then every dither mode (none, classic,\nlinear, ordered), left to right", false},
    FORCE_PNG_OPTION,
}};
inline constexpr std::array<CommandOption, 2> EXTRACT_OPTIONS = {{
    {"--force", "", "", "replace existing regular files of the same names", false},
    {"--verbose", "-v", "", "one line per extracted file", false},
}};
inline constexpr std::array<CommandOption, 1> MAP_OPTIONS = {{
    {"--gap", "", "N", "a run ends at N or more zero bytes in a row (1 to 65536, default 16)", false},
}};
inline constexpr std::array<CommandOption, 2> STUDIO_OPTIONS = {{
    {"--port", "", "N", "the port to listen on (0 to 65535; default 0, any free port)", false},
    {"--out", "", "DIR", "where saved files go (default the current directory)", true},
}};

inline constexpr std::array<CommandOption, 4> BUILD_OPTIONS = {{
    {"--file", "-f", "FILE", "the project file (default Tolvanefile in the current folder)", false},
    {"--jobs", "-j", "N", "run N commands at a time (1 to 256; default one per core)", false},
    {"--dry-run", "", "", "show the commands that would run, run nothing", false},
    {"--always", "", "", "run every command, whether its output is up to date or not", false},
}};

inline constexpr std::array<CommandSpec, 8> COMMANDS = {{
    {"view", "<in.pix> <out.png|->", "render a .pix picture as a PNG, N x N per pixel (1 to 16)",
     "Renders a .pix picture as an indexed PNG in the palette's colours.", false, VIEW_OPTIONS,
     "An output of \"-\" is standard output; the report line then goes to standard error."},
    {"preview", "<picture> <out.png|-> [target_w] [target_h]",
     "convert a picture as quantara would, in memory, and render the result as a PNG",
     "Converts the picture exactly as quantara would, in memory, and writes the result as a PNG.", true,
     PREVIEW_OPTIONS,
     "The target size is 1 to 65535 each way (default 320 x 144). An output of \"-\" is standard\n"
     "output; the report line then goes to standard error."},
    {"info", "<file>...", "tell what each file is, by its content, and check it",
     "Tells what each file is (.pix, .pak or .prg, by its content), its size, and for a .pix the\n"
     "pixels of each palette index; a broken file gives status 2 and its first broken rule.",
     false, {}, ""},
    {"list", "<in.pak>", "list an archive's records and check every rule",
     "Lists an archive's records, then checks every rule and prints OK or the first broken one.", false, {}, ""},
    {"extract", "<in.pak> <directory>", "write an archive's files into a directory",
     "Checks the archive, then writes every file into the directory (created if missing).", false,
     EXTRACT_OPTIONS, "Every file is written before anything is printed."},
    {"map", "<in.prg>", "show where a load file's bytes lie",
     "Shows the load address, the size and the runs of non-zero bytes of a load file.", false, MAP_OPTIONS, ""},
    {"studio", "[picture | directory]",
     "choose a conversion by eye in a local web page, and save it with its quantara command",
     "Serves a web page on 127.0.0.1 to choose a conversion by eye: the pictures of the directory\n"
     "(default the current one) or the one picture, and uploads; quantara's options; the result\n"
     "as it changes. Save writes the .pix and shows the quantara command that makes it.",
     false, STUDIO_OPTIONS,
     "The address printed holds a secret token; it serves until interrupted (Ctrl+C).\n"
     "The options of the quantara command shown are those 'tolvane preview --help' lists (also in\n"
     "the manual page, tolvane(1))."},
    {"build", "", "run the commands of a project file (Tolvanefile) whose outputs are out of date",
     "Runs the commands of a project file, each as its program would run it from the file's folder,\n"
     "several at a time, and only those whose output is out of date.",
     false, BUILD_OPTIONS,
     "A project file holds one command a line, quoted as a POSIX shell quotes words:\n"
     "  quantara SOURCE OUTPUT [W H] [options]\n"
     "  bundra DIRECTORY OUTPUT.pak\n"
     "  cindrel OUTPUT.prg ROM...\n"
     "'#' begins a comment. Paths are relative to the file's folder, '/' between folders. A bundra\n"
     "line runs after the lines that write into its directory, any line after those that write\n"
     "its inputs. A line is up to date when its output exists and its words, inputs and the\n"
     "programs' version are those of its last build, kept in .Tolvanefile.record beside the file.\n"
     "Status 0 when everything built, 1 when a line failed, 2 when the file is refused."},
}};

// The command named `word`, or null.
const CommandSpec* find_command(std::string_view word) noexcept;

// quantara's options, as the commands that convert take them.
std::vector<CommandOption> conversion_options();

// Every option of `command`: quantara's first when it converts, then its own.
std::vector<CommandOption> options_of(const CommandSpec& command);

// The usage of one command word, or of all of them for an empty word.
std::string usage_of(std::string_view command);

}  // namespace tolvane::tool
