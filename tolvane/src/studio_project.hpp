// The studio's project: the Tolvanefile in the folder its pictures come from, each picture's line
// in it, and the file a Save leaves with the picture's line written in place or added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_writer.hpp"
#include "quantara/command_line.hpp"

namespace tolvane::tool {

// The largest target the studio converts, either way: the page is for pictures the size of a screen.
inline constexpr std::uint32_t STUDIO_MAX_TARGET = 4096;

// Whether the studio converts to the target of `options` (1 to STUDIO_MAX_TARGET pixels each way).
inline bool is_studio_target(const quantara::ConvertOptions& options) {
    return options.target_w >= 1 && options.target_h >= 1 && options.target_w <= STUDIO_MAX_TARGET &&
           options.target_h <= STUDIO_MAX_TARGET;
}

// Where the studio keeps its project.
struct ProjectPlace {
    std::string folder;  // the project's folder as the studio opens it ("." for the current one)
    std::string file;    // the project file's path, as messages name it
    // The output folder as the project's lines name it, '/' between folders ("" for the project's
    // own folder, with ".." where it lies outside); nothing when no relative path leads there
    // (another drive on Windows).
    std::optional<std::string> out;
};

// The project of the studio showing the pictures of `folder` ("" or "." for the current one) and
// saving into `out` ("" for the current one), which both exist.
ProjectPlace project_place(const std::string& folder, const std::string& out);

// Why the project can hold no line of the studio's when `out` is nothing.
std::string unreachable_out(const ProjectPlace& place);

// The project file's text, or nothing when there is none. Throws Refusal 500 when it cannot be read.
std::optional<std::string> read_project_text(const ProjectPlace& place);

// A picture's line, as the page starts its controls from it.
struct PictureLine {
    std::size_t line = 0;
    std::string output;  // the name of its output in the output folder
    // What it converts with, when the studio can show it; otherwise `refusal` says why not.
    std::optional<quantara::ConvertOptions> options;
    std::string refusal;
};

// The line of each picture of the project's folder in `text`, by its name: the first quantara
// line that reads it and writes into the output folder `out`.
std::map<std::string, PictureLine> picture_lines(std::string_view text, const std::string& out);

// A project file with a picture's line written in.
struct ProjectEdit {
    std::string text;
    std::size_t line = 0;   // where the picture's line is now
    bool replaced = false;  // whether it took the place of the line of the same picture and output
};

// `text` (nothing for a new file) with the line of `words` (quantara's, with the picture and the
// output as the project names them) in place of the line that converts the same picture into the
// same output, or added at the end; every other byte as it was. Throws Refusal 422, naming the
// file as `shown`, when that line is one the studio cannot show, or the line would not be read
// back as `words` or would make the file one that `tolvane build` refuses.
ProjectEdit project_edit(const std::optional<std::string>& text, const std::vector<std::string>& words,
                         const std::string& shown);

// What a Save does to the project file.
struct ProjectSave {
    ProjectEdit edit;
    std::optional<unsigned> permissions;  // those of the file replaced
    bool fresh = false;                   // whether the file is started
};

// What a Save of the picture `picture` (its name in the project's folder) into `output` (its name
// in the output folder) with quantara's option `arguments` does to the project: nothing when
// there is no project file and it is not to be started (`start`). Throws Refusal, before anything
// is written, when the file cannot be read, the line cannot be written (see project_edit), or
// what has the file's name is not a regular file (or, for a file to start, is there already).
std::optional<ProjectSave> plan_project_save(const ProjectPlace& place, const std::string& picture,
                                             const std::string& output, const std::vector<std::string>& arguments,
                                             bool start);

// Writes `text` as the project file through a temporary file renamed into place, with
// `permissions` when given (`fresh`: only where there is none yet). Throws Refusal 500.
void write_project_text(const ProjectPlace& place, const std::string& text, std::optional<unsigned> permissions,
                        bool fresh);

// `line` as the page reads it: its number and output, and the value of each of the page's
// controls, or why the studio cannot show it.
void write_picture_line(JsonWriter& json, const PictureLine& line);

}  // namespace tolvane::tool
