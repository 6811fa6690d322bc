/*
 * Reads and rewrites the lines of a project file that convert pictures. project_place fixes where
 * the project lies and the relative path from it to the output folder; picture_lines finds the
 * line of each picture, and write_picture_line turns one into JSON. A save has two steps:
 * plan_project_save reads the file, has project_edit build and check the new text and looks at
 * what has the file's name, and write_project_text then does the writing. Showing and saving both
 * judge a line through read_line, so they agree on which lines can be edited. Input and output
 * errors are turned into Refusal with an HTTP status.
 */
#include "studio_project.hpp"

#include <charconv>
#include <span>

#include "build_plan.hpp"
#include "directory.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "pak_reader.hpp"
#include "paths.hpp"
#include "project_file.hpp"
#include "safe_output.hpp"
#include "shell_words.hpp"
#include "studio_refusal.hpp"
#include "text.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

// The largest project file the studio reads.
constexpr std::uint64_t MOST_PROJECT_BYTES = 16ull << 20;

// The components of an absolute path after its prefix (a drive or a share on Windows).
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    // The loop runs one step past the last character so that the final component is stored too.
    // Empty parts are dropped, so "/a//b/" gives "a" and "b".
    for (std::size_t i = path_prefix_length(path); i <= path.size(); ++i) {
        if (i == path.size() || is_path_separator(path[i])) {
            if (!part.empty()) parts.push_back(std::move(part));
            // The move above leaves `part` with an unspecified value, so it is cleared before it
            // takes more characters.
            part.clear();
        } else {
            part += path[i];
        }
    }
    return parts;
}

// The path that leads from the folder `from` to the folder `to` (both real paths), '/' between
// folders and ".." for each step up; nothing when they lie on different drives or shares.
std::optional<std::string> relative_path(const std::string& from, const std::string& to) {
    if (from.substr(0, path_prefix_length(from)) != to.substr(0, path_prefix_length(to))) return std::nullopt;
    const std::vector<std::string> up = components(from);
    const std::vector<std::string> down = components(to);
    // From "/w/pics/raw" to "/w/out" one component is shared, so the two left in `from` become
    // ".." and the path is "../../out". Equal folders give an empty path.
    std::size_t same = 0;
    while (same < up.size() && same < down.size() && up[same] == down[same]) ++same;
    std::string path;
    const auto add = [&](const std::string& part) { path += (path.empty() ? "" : "/") + part; };
    for (std::size_t i = same; i < up.size(); ++i) add("..");
    for (std::size_t i = same; i < down.size(); ++i) add(down[i]);
    return path;
}

// The output folder's key ("" for the project's folder) and the name within it of `output`.
ParentAndName output_parts(const std::string& output) {
    const std::string key = path_key(output);
    // A key of "out/a.pix" splits into "out" and "a.pix"; a key without '/' names an entry of the
    // project's own folder.
    const std::size_t slash = key.rfind('/');
    if (slash == std::string::npos) return {"", key};
    return {key.substr(0, slash), key.substr(slash + 1)};
}

// A quantara line's picture and output: as quantara reads them, or the first two words after the
// program's name when it refuses the line.
struct LineReading {
    std::string picture;
    std::string output;
    // Set only when `refusal` stays empty, so callers test this field to tell the two outcomes
    // apart.
    std::optional<quantara::ConvertOptions> options;
    std::string refusal;  // why the studio cannot show the line, when it cannot
};

// Needs a command that is_quantara_line accepts, since words 1 and 2 are read without a check of
// their own.
LineReading read_line(const ProjectCommand& command) {
    LineReading reading{command.words[1], command.words[2], std::nullopt, {}};
    std::optional<quantara::ConvertOptions> options;
    try {
        options = quantara::parse_command_line(command.words);
    } catch (const quantara::UsageError& error) {
        reading.refusal = std::string("quantara refuses it: ") + error.what();
        return reading;
    }
    if (!options) {
        reading.refusal = "quantara takes a picture and an output";
        return reading;
    }
    // The parsed paths replace the guesses: where an option such as --fit comes first, word 1 is
    // that option and not the picture.
    reading.picture = options->input_path;
    reading.output = options->output_path;
    // A line quantara accepts must also fit the page's controls. A crop passes with centre or
    // focus gravity, and a border of 0 passes without fit; the first test that fails gives the
    // reason.
    if (!is_studio_target(*options)) {
        reading.refusal = "its target " + size_text(options->target_w, options->target_h) + " is outside the studio's 1 to " +
                          std::to_string(STUDIO_MAX_TARGET) + " pixels each way";
    } else if (options->crop && options->gravity != quantara::Gravity::Centre &&
               options->gravity != quantara::Gravity::Focus) {
        reading.refusal = "the studio has no control for --gravity together with --crop";
    } else if (options->border != 0 && !options->fit) {
        reading.refusal = "the studio has no control for --border without --fit";
    } else {
        reading.options = std::move(options);
    }
    return reading;
}

bool is_quantara_line(const ProjectCommand& command) {
    return command.words.size() >= 3 && command.words[0] == "quantara";
}

// Every problem `tolvane build` finds in `text`.
std::vector<ProjectProblem> build_problems(std::string_view text) {
    const ProjectText project = split_project_text(text);
    std::vector<ProjectProblem> problems = project.problems;
    const BuildPlan plan = plan_build(project.commands);
    problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
    return problems;
}

std::size_t line_at(std::string_view text, std::size_t at) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') ++line;
    }
    return line;
}

// The shortest decimal that reads back as `value`, without an exponent ("110", "0.25").
std::string decimal_text(double value) {
    // In fixed form the largest double has 309 digits and the smallest ones stay under 330
    // characters, so any finite value fits.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// Searches the parser's own table backwards, so the word is one that quantara reads; a value
// without an entry falls back to "centre".
std::string_view gravity_word(quantara::Gravity gravity) {
    for (const auto& [word, named] : quantara::GRAVITY_WORDS) {
        if (named == gravity) return word;
    }
    return "centre";
}

std::string_view key_word(quantara::KeyMode mode) {
    for (const auto& [word, named] : quantara::KEY_MODE_WORDS) {
        if (named == mode) return word;
    }
    return "alpha";
}

// Whether the project file may be written: nothing where there is none (`fresh`: there must be
// none), or the permissions of the regular file it replaces. Throws Refusal otherwise.
std::optional<unsigned> project_file_slot(const ProjectPlace& place, bool fresh) {
    // Refusal is no IoError, so the two thrown inside this block pass the handler below unchanged;
    // it converts failures to open the folder or look up the entry.
    try {
        const auto entry = TargetDirectory::open(place.folder).entry(std::string(PROJECT_FILE_NAME));
        if (!entry) return std::nullopt;
        if (replace_refusal(entry->kind, entry->identity, place.file, std::nullopt, {}, true)) {
            throw Refusal{403, "Will not write over '" + display_name(place.file) + "': it is not a regular file"};
        }
        // The caller found no file when it read the project, so an entry here appeared since then.
        // Going on would replace text that the edit was not built from.
        if (fresh) throw Refusal{422, "Not saved: '" + display_name(place.file) + "' was made meanwhile: save again"};
        return entry->permissions;
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to create '" + display_name(place.file) + "': " + error.description()};
    }
}

}  // namespace

ProjectPlace project_place(const std::string& folder, const std::string& out) {
    ProjectPlace place;
    place.folder = folder.empty() ? "." : folder;
    place.file = place.folder == "." ? std::string(PROJECT_FILE_NAME)
                                     : path_in_directory(place.folder, std::string(PROJECT_FILE_NAME));
    // Both folders are resolved to real paths first, because ".." steps counted along a path
    // through a symbolic link could lead elsewhere. If either fails to resolve, `out` stays empty.
    const auto from = real_path(place.folder);
    const auto to = real_path(out.empty() ? "." : out);
    if (from && to) place.out = relative_path(*from, *to);
    return place;
}

std::string unreachable_out(const ProjectPlace& place) {
    return "no relative path leads from the folder of '" + display_name(place.file) +
           "' to the output folder, so it can hold no line that writes there";
}

std::optional<std::string> read_project_text(const ProjectPlace& place) {
    // A missing file is an answer and not an error: plan_project_save relies on it to tell a
    // project to be started from one to be edited.
    if (!status_following_links(place.file)) return std::nullopt;
    try {
        const Bytes bytes = read_whole_file(place.file, MOST_PROJECT_BYTES);
        return std::string(bytes.begin(), bytes.end());
    } catch (const IoError& error) {
        throw Refusal{500, "Cannot read the project file '" + display_name(place.file) + "': " + error.description()};
    }
}

std::map<std::string, PictureLine> picture_lines(std::string_view text, const std::string& out) {
    std::map<std::string, PictureLine> lines;
    const std::string out_key = path_key(out);
    for (const ProjectCommand& command : split_project_text(text).commands) {
        if (!is_quantara_line(command)) continue;
        LineReading reading = read_line(command);
        const std::string picture = path_key(reading.picture);
        const ParentAndName output = output_parts(reading.output);
        // A picture key with a '/' lies outside the project's folder, and an output in another
        // folder is not one this studio writes.
        if (picture.find('/') != std::string::npos || output.directory != out_key) continue;
        // try_emplace keeps the entry already there, so the first line of a picture wins even when
        // it carries a refusal and a later one could be shown.
        lines.try_emplace(picture, PictureLine{command.line, output.name, std::move(reading.options), reading.refusal});
    }
    return lines;
}

ProjectEdit project_edit(const std::optional<std::string>& text, const std::vector<std::string>& words,
                         const std::string& shown) {
    const std::string old_text = text.value_or("");
    const std::string line = shell_line(words, posix_shell_word);
    const auto refuse = [&](std::size_t number, const std::string& message) {
        return Refusal{422, "Not saved: " + display_name(shown) + ":" + std::to_string(number) + ": " + message};
    };

    // The line of the same picture and output, if there is one.
    const ProjectText project = split_project_text(old_text);
    // `words` must hold at least the program, the picture and the output. Both sides are compared
    // as path_key gives them, not as they are spelled.
    const std::string picture = path_key(words[1]);
    const std::string output = path_key(words[2]);
    const ProjectCommand* same = nullptr;
    for (const ProjectCommand& command : project.commands) {
        if (!is_quantara_line(command)) continue;
        const LineReading reading = read_line(command);
        if (path_key(reading.picture) != picture || path_key(reading.output) != output) continue;
        // A line with settings the page cannot show is left alone: replacing it would discard them
        // without the user having seen them.
        if (!reading.options) {
            throw Refusal{422, "Not saved: line " + std::to_string(command.line) + " of " + display_name(shown) +
                                   ", this picture's line, is one the studio cannot show (" + reading.refusal +
                                   "): change or remove it in the file, then save again"};
        }
        // Points into `project.commands`, so `project` must stay alive and unchanged until the
        // edit is built. Later lines with the same picture and output are left as they are.
        same = &command;
        break;
    }

    ProjectEdit edit;
    std::size_t at = 0;
    if (same) {
        at = same->begin;
        // `begin` and `end` are offsets into `old_text`; the bytes on either side of them are
        // copied unchanged.
        edit.text = old_text.substr(0, same->begin) + line + old_text.substr(same->end);
        edit.replaced = true;
    } else {
        // In the style of the file's first line end; after a line end of its own where the file
        // lacks one.
        const std::size_t first_end = old_text.find('\n');
        // For "a\r\nb" the first line feed is at 2 with a '\r' before it, so "\r\n" is chosen: one
        // closes "b", another ends the new line.
        const std::string end = first_end != std::string::npos && first_end > 0 && old_text[first_end - 1] == '\r'
                                    ? "\r\n"
                                    : "\n";
        edit.text = old_text;
        if (!edit.text.empty() && edit.text.back() != '\n') edit.text += end;
        // Taken after any line end added above, so that it is the offset of the new line's first
        // byte; the check below compares it with where the command begins.
        at = edit.text.size();
        edit.text += line + end;
    }
    edit.line = line_at(edit.text, at);

    // Read back as `tolvane build` reads it: the very words, and no problem the file did not have.
    const ProjectText written = split_project_text(edit.text);
    bool read_back = false;
    for (const ProjectCommand& command : written.commands) {
        // The offset must match as well as the words: an equal command elsewhere in the file
        // proves nothing about this one, and a command that ran on from earlier text would begin
        // before `at`.
        read_back = read_back || (command.begin == at && command.words == words);
    }
    if (!read_back) throw refuse(edit.line, "the line would not be read back as the words converted");
    const std::vector<ProjectProblem> before = build_problems(old_text);
    // A problem on the edited line refuses the save in any case. One on another line does so only
    // if the file had none before; a file that already had problems can still be saved.
    for (const ProjectProblem& problem : build_problems(edit.text)) {
        if (problem.line == edit.line || before.empty()) throw refuse(problem.line, problem.message);
    }
    return edit;
}

std::optional<ProjectSave> plan_project_save(const ProjectPlace& place, const std::string& picture,
                                             const std::string& output, const std::vector<std::string>& arguments,
                                             bool start) {
    const std::optional<std::string> text = read_project_text(place);
    // Comes before the check of `out`, so that an output folder out of reach matters only when a
    // line is really to be written.
    if (!text && !start) return std::nullopt;
    if (!place.out) throw Refusal{422, "Not saved: " + unreachable_out(place)};
    // With `out` as "../out" and the output "a.pix" the third word is "../out/a.pix"; an empty
    // `out` adds no slash, which would make the path absolute.
    std::vector<std::string> words = {"quantara", picture, place.out->empty() ? output : *place.out + "/" + output};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ProjectSave save{project_edit(text, words, place.file), std::nullopt, !text};
    // Looked up last, close to the write, with `fresh` taken from whether the read above found a
    // file.
    save.permissions = project_file_slot(place, save.fresh);
    return save;
}

void write_project_text(const ProjectPlace& place, const std::string& text, std::optional<unsigned> permissions,
                        bool fresh) {
    try {
        const TargetDirectory folder = TargetDirectory::open(place.folder);
        PendingFile file = PendingFile::create(folder, std::string(PROJECT_FILE_NAME), permissions);
        file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        file.finish();
        // The name is taken only after the whole text is written and finished, so a reader of the
        // project never meets half a file. A fresh project passes false, to not replace a file
        // made since the plan.
        file.take_name(!fresh);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to write '" + display_name(place.file) + "': " + error.description()};
    }
}

void write_picture_line(JsonWriter& json, const PictureLine& line) {
    json.begin_object().key("line").number(line.line).key("output").string(line.output);
    // A line that cannot be shown ends here with its number, output and reason, and has no
    // "controls" at all.
    if (!line.options) {
        json.key("refusal").string(line.refusal).end_object();
        return;
    }
    const quantara::ConvertOptions& options = *line.options;
    // The page keeps focus apart from the other gravities, so Focus is written as "centre" with
    // "use-focus" true.
    const bool focus = options.gravity == quantara::Gravity::Focus;
    json.key("controls").begin_object();
    // Numeric controls are written as strings and switches as booleans.
    json.key("width").string(std::to_string(options.target_w));
    json.key("height").string(std::to_string(options.target_h));
    json.key("fit").boolean(options.fit);
    json.key("border").string(std::to_string(options.border));
    json.key("orient").boolean(options.orient);
    json.key("gravity").string(focus ? "centre" : gravity_word(options.gravity));
    json.key("use-focus").boolean(focus);
    json.key("focus-x").string(decimal_text(options.focus.x));
    json.key("focus-y").string(decimal_text(options.focus.y));
    json.key("dither").string(quantara::dither_mode_word(options.dither_mode));
    json.key("scaling").string(options.nearest ? "nearest" : "lanczos");
    json.key("brightness").string(decimal_text(options.tone.brightness));
    json.key("contrast").string(decimal_text(options.tone.contrast));
    json.key("saturation").string(decimal_text(options.tone.saturation));
    json.key("gamma").string(decimal_text(options.tone.gamma));
    json.key("key").string(key_word(options.key_mode));
    json.key("threshold").string(std::to_string(options.threshold));
    json.end_object();
    // Stands beside "controls" and not in it, as four numbers in the order x, y, width, height;
    // without a crop the key is left out.
    if (options.crop) {
        json.key("crop").begin_array().number(options.crop->x).number(options.crop->y);
        json.number(options.crop->width).number(options.crop->height).end_array();
    }
    json.end_object();
}

}  // namespace tolvane::tool
