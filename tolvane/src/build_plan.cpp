/*
 * Turns the commands of a project file into steps with their dependencies, collecting problems
 * instead of stopping at the first. plan_build passes each command to the check for its program,
 * which yields a step or a refusal, and enters the step's output key in a map of writers. With all
 * outputs known, a second pass matches the inputs of each step against that map to fill waits_for,
 * and find_cycle then searches the result. Paths are compared only through path_key, so two
 * spellings that it does not fold count as different files.
 */
#include "build_plan.hpp"

#include <algorithm>
#include <map>

#include "paths.hpp"
#include "quantara/command_line.hpp"

namespace tolvane::tool {
namespace {

// The step for a command, or the reason its program would refuse it.
struct Checked {
    std::optional<BuildStep> step;
    std::string refusal;
};

Checked check_quantara(const ProjectCommand& command) {
    std::optional<quantara::ConvertOptions> options;
    try {
        // quantara's own parser does the check, so the rules for its command line are not repeated
        // here. It throws for a bad line and gives no options for one that is answered with the
        // usage text.
        options = quantara::parse_command_line(command.words);
    } catch (const quantara::UsageError& error) {
        return {std::nullopt, std::string("quantara refuses this command line: ") + error.what()};
    }
    if (!options) {
        return {std::nullopt, "quantara takes a picture and an output: " + std::string(quantara::USAGE_LINES[0])};
    }
    BuildStep step{command.line, BuildProgram::Quantara, command.words, options->output_path, {options->input_path}, std::nullopt, {}};
    return {std::move(step), ""};
}

Checked check_bundra(const ProjectCommand& command) {
    if (command.words.size() != 3) {
        return {std::nullopt, "bundra takes a directory and an output: Usage: bundra <input_directory> <output.pak>"};
    }
    BuildStep step{command.line, BuildProgram::Bundra, command.words, command.words[2], {}, command.words[1], {}};
    return {std::move(step), ""};
}

Checked check_cindrel(const ProjectCommand& command) {
    if (command.words.size() < 3) {
        return {std::nullopt,
                "cindrel takes an output and at least one ROM file: Usage: cindrel <output.prg> <rom2000.bin> "
                "[rom4000.bin ...]"};
    }
    BuildStep step{command.line, BuildProgram::Cindrel, command.words, command.words[1],
                   std::vector<std::string>(command.words.begin() + 2, command.words.end()), std::nullopt, {}};
    return {std::move(step), ""};
}

Checked check_command(const ProjectCommand& command) {
    const std::string& program = command.words[0];
    if (program == "quantara") return check_quantara(command);
    if (program == "bundra") return check_bundra(command);
    if (program == "cindrel") return check_cindrel(command);
    return {std::nullopt, "unknown program '" + program + "': a line runs quantara, bundra or cindrel"};
}

// The key of the folder that holds an output: "out/a.pak" gives "out", "/a" gives "/", and "a.pak"
// gives "", which is also what path_key makes of ".".
std::string parent_key(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return key.substr(0, slash);
}

// The steps that wait for each other in a cycle, in the order they wait, or nothing.
std::vector<std::size_t> find_cycle(const std::vector<BuildStep>& steps) {
    enum class Mark { New, Open, Done };
    std::vector<Mark> marks(steps.size(), Mark::New);
    std::vector<std::size_t> path;
    std::vector<std::size_t> cycle;
    // Depth-first search: an Open step is on the current path, a Done one has been searched
    // without finding a cycle. The lambda is handed itself as self because its body cannot use the
    // name visit.
    const auto visit = [&](auto& self, std::size_t index) -> bool {
        marks[index] = Mark::Open;
        path.push_back(index);
        for (const std::size_t before : steps[index].waits_for) {
            if (marks[before] == Mark::Open) {
                // Meeting an Open step closes the cycle, which runs from that step to the end of
                // path and leaves out the steps that only led to it. With path 0, 2, 5 and step 5
                // waiting for 2, the cycle is 2, 5.
                cycle.assign(std::find(path.begin(), path.end(), before), path.end());
                return true;
            }
            if (marks[before] == Mark::New && self(self, before)) return true;
        }
        path.pop_back();
        marks[index] = Mark::Done;
        return false;
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (marks[i] == Mark::New && visit(visit, i)) return cycle;
    }
    return {};
}

}  // namespace

std::string path_key(const std::string& path) {
    const std::size_t prefix = path_prefix_length(path);
    std::string key = path.substr(0, prefix);
    const bool absolute = prefix < path.size() && is_path_separator(path[prefix]);
    std::vector<std::string> parts;
    std::string part;
    const auto end_part = [&] {
        if (part == "..") {
            // ".." takes away the name before it; at the start of a relative path it has to stay,
            // and after a root it is dropped. So "a/./b/../c" gives "a/c", "../x" stays as it is
            // and "/../x" gives "/x".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (std::size_t i = prefix; i < path.size(); ++i) {
        if (is_path_separator(path[i])) {
            end_part();
        } else {
            part += path[i];
        }
    }
    end_part();
    if (absolute) key += '/';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) key += '/';
        key += parts[i];
    }
    return key;
}

BuildPlan plan_build(const std::vector<ProjectCommand>& commands) {
    BuildPlan plan;
    std::map<std::string, std::size_t> writers;  // output key -> step
    for (const ProjectCommand& command : commands) {
        Checked checked = check_command(command);
        if (!checked.step) {
            plan.problems.push_back({command.line, checked.refusal});
            continue;
        }
        const std::string key = path_key(checked.step->output);
        // The index is the one the step gets from push_back below, so nothing may be added to the
        // steps in between. For a key already there, emplace changes nothing and "at" leads to the
        // first writer.
        const auto [at, fresh] = writers.emplace(key, plan.steps.size());
        if (!fresh) {
            plan.problems.push_back({command.line, "'" + checked.step->output + "' is written by line " +
                                                       std::to_string(plan.steps[at->second].line) + " already"});
            continue;
        }
        plan.steps.push_back(std::move(*checked.step));
    }

    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        BuildStep& step = plan.steps[i];
        std::vector<std::string> read_keys;
        for (const std::string& input : step.input_files) read_keys.push_back(path_key(input));
        const std::optional<std::string> directory_key =
            step.input_directory ? std::optional(path_key(*step.input_directory)) : std::nullopt;
        for (const auto& [output_key, writer] : writers) {
            // A step does not wait for itself, so a bundra output inside the folder it packs makes
            // no cycle.
            if (writer == i) continue;
            // The folder match looks one level deep: an output "art/x/a.bin" does not make a step
            // that packs "art" wait.
            const bool reads = std::find(read_keys.begin(), read_keys.end(), output_key) != read_keys.end() ||
                               (directory_key && parent_key(output_key) == *directory_key);
            if (reads) step.waits_for.push_back(writer);
        }
        std::sort(step.waits_for.begin(), step.waits_for.end());
    }
    const std::vector<std::size_t> cycle = find_cycle(plan.steps);
    if (!cycle.empty()) {
        std::string lines;
        for (std::size_t k = 0; k < cycle.size(); ++k) {
            lines += (k == 0 ? "" : k + 1 == cycle.size() ? " and " : ", ") + std::to_string(plan.steps[cycle[k]].line);
        }
        plan.problems.push_back({plan.steps[cycle.front()].line,
                                 "lines " + lines + " wait for each other's outputs (a cycle)"});
    }
    return plan;
}

}  // namespace tolvane::tool
