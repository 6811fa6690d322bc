/*
 * Decides whether a step has to run, and runs it. current_inputs lists what the step reads;
 * stamp_inputs and is_up_to_date both go through it, so a recorded list and a fresh one can be
 * compared place by place. run_step calls the program's entry function in this process, captures
 * its lines and sends its output to a temporary name in the output's folder, then renames or
 * removes that file depending on the exit status.
 */
#include "build_step.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "combine.hpp"
#include "directory.hpp"
#include "failure.hpp"
#include "directory.hpp"
#include "files.hpp"
#include "packer.hpp"
#include "paths.hpp"
#include "program.hpp"
#include "quantara/run.hpp"
#include "random_bytes.hpp"

namespace tolvane::tool {
namespace {

int run_program_of(const BuildStep& step) {
    switch (step.program) {
        case BuildProgram::Quantara: return quantara::run_quantara(step.words);
        case BuildProgram::Bundra: return bundra::run(step.words);
        case BuildProgram::Cindrel: return cindrel::run_cindrel(step.words);
    }
    return FATAL_STATUS;
}

// "." + name + ".building-" + 12 hexadecimal digits.
std::string temporary_name(const std::string& name) {
    // Random digits keep steps that run at the same time, and files left by a run that was cut
    // off, from meeting under one name.
    std::array<std::uint8_t, 6> random{};
    fill_random_bytes(random);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text = "." + name + ".building-";
    for (const std::uint8_t byte : random) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

std::string joined(const std::string& directory, const std::string& name) {
    if (!directory.empty() && is_path_separator(directory.back())) return directory + name;
    return directory + "/" + name;
}

std::uint64_t hash_of_file(const std::string& path) {
    const Bytes bytes = read_whole_file(path);
    return content_hash(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::vector<std::string> current_inputs(const BuildStep& step) {
    if (!step.input_directory) return step.input_files;
    std::vector<std::string> names;
    try {
        DirectoryListing listing = DirectoryListing::open(*step.input_directory);
        while (const auto name = listing.next()) names.push_back(*name);
    } catch (const IoError&) {
        return {};
    }
    // is_up_to_date compares by position, so the order may not depend on how the system lists the
    // folder.
    std::sort(names.begin(), names.end());
    const std::string output_key = path_key(step.output);
    std::vector<std::string> inputs;
    for (const std::string& name : names) {
        std::string path = joined(*step.input_directory, name);
        const auto status = status_following_links(path);
        // The output is left out because each build would otherwise change the step's own inputs,
        // and the next check would find it out of date again.
        if (!status || !status->regular_file || path_key(path) == output_key) continue;
        inputs.push_back(std::move(path));
    }
    return inputs;
}

RecordEntry stamp_inputs(const BuildStep& step, std::uint64_t signature) {
    RecordEntry entry{signature, {}};
    for (const std::string& path : current_inputs(step)) {
        try {
            // The stamp is taken before the content is read: a change in between leaves an old
            // time or size beside the hash, which the next check notices. The other way round, a
            // new stamp could stand beside an old hash and hide the change.
            const PathStatus stamp = path_status(path);
            entry.inputs.push_back(InputStamp{path, stamp.size, stamp.modified, hash_of_file(path)});
        } catch (const IoError&) {
            // The program reports it.
        }
    }
    return entry;
}

bool is_up_to_date(const BuildStep& step, const RecordEntry* built, std::uint64_t signature,
                   std::optional<RecordEntry>& refreshed) {
    refreshed.reset();
    if (built == nullptr || built->signature != signature) return false;
    const auto output = status_following_links(step.output);
    if (!output || !output->regular_file) return false;
    const std::vector<std::string> inputs = current_inputs(step);
    // Also catches inputs that stamp_inputs had to leave out, as they made the recorded list
    // shorter.
    if (inputs.size() != built->inputs.size()) return false;
    RecordEntry now = *built;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        InputStamp& recorded = now.inputs[i];
        if (inputs[i] != recorded.path) return false;
        try {
            const PathStatus stamp = path_status(inputs[i]);
            if (stamp.size != recorded.size) return false;
            if (stamp.modified == recorded.modified) continue;
            if (hash_of_file(inputs[i]) != recorded.hash) return false;
            // Touched but equal: the new time goes into the copy, so that once it is recorded
            // later checks need not hash this file again.
            recorded.modified = stamp.modified;
        } catch (const IoError&) {
            return false;
        }
    }
    if (now != *built) refreshed = std::move(now);
    return true;
}

StepRun run_step(const BuildStep& step) {
    const ParentAndName place = split_final_component(step.output);
    // An output that names no file of its own ("dir/") is left to the program to refuse.
    const bool names_a_file = !place.name.empty() && place.name != "." && place.name != "..";
    const std::string temporary = names_a_file ? temporary_name(place.name) : "";

    StepRun run;
    {
        ConsoleCapture capture(run.lines);
        // Declared after capture and so ended before it; both have ended by the time the temporary
        // file is renamed or removed below.
        std::optional<OutputRedirect> redirect;
        if (names_a_file) redirect.emplace(step.output, joined(place.directory, temporary));
        run.status = run_reporting_failures([&] { return run_program_of(step); });
    }
    if (!names_a_file) return run;
    try {
        const DirectoryHandle directory = DirectoryHandle::open(place.directory);
        if (run.status != 0) {
            // An IoError from this is dropped below, since a failed program may have left no
            // temporary file.
            directory.remove_file(temporary);
        } else {
            try {
                directory.rename_entry(temporary, place.name, true);
            } catch (const IoError&) {
                // The rename failed: the temporary file is removed, then the error goes on to the
                // outer handler, which turns it into a failed step.
                directory.remove_file(temporary);
                throw;
            }
        }
    } catch (const IoError& error) {
        // The program had no failure of its own: only the output cannot be put in place (for
        // a program that failed, its folder is gone and its temporary file with it).
        if (run.status == 0) {
            run.status = FATAL_STATUS;
            run.lines.push_back({StandardStream::Error, "Cannot put the output in place as '" + step.output +
                                                            "': " + error.description()});
        }
    }
    return run;
}

}  // namespace tolvane::tool
