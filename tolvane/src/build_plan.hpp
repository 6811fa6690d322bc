// What a project file asks to build: each command checked as its program would check its command
// line, its output and inputs, and the commands each one waits for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "project_file.hpp"

namespace tolvane::tool {

enum class BuildProgram { Quantara, Bundra, Cindrel };

// One command of a project file that can be built.
struct BuildStep {
    std::size_t line = 0;
    BuildProgram program = BuildProgram::Quantara;
    std::vector<std::string> words;                // the whole command line, the program's name first
    std::string output;                            // as written
    std::vector<std::string> input_files;          // as written: the picture, or the ROM files
    std::optional<std::string> input_directory;    // as written: the directory bundra packs
    std::vector<std::size_t> waits_for;            // the steps (indices) that write what it reads
};

// The steps of a project file, in the order written, or what is refused in it.
struct BuildPlan {
    std::vector<BuildStep> steps;
    std::vector<ProjectProblem> problems;
};

// Checks `commands`: each must name quantara, bundra or cindrel and be a command line that the
// program takes (not one it answers with its usage text); no two may write the same output; and
// the steps may not wait for each other in a cycle. A bundra step waits for every step whose
// output lies in its directory, any step for every step that writes one of its input files.
// Paths are compared as written, once "." and "name/.." are taken out and separators folded.
BuildPlan plan_build(const std::vector<ProjectCommand>& commands);

// `path` with "." components and "name/.." pairs taken out and separators made '/': two paths
// of the same file that are written differently only in this way give the same key.
std::string path_key(const std::string& path);

}  // namespace tolvane::tool
