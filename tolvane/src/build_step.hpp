// One step of a build: whether its output is up to date, and its program run inside tolvane with
// its output written under a temporary name that takes the output's name only on success.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build_plan.hpp"
#include "build_record.hpp"
#include "console.hpp"

namespace tolvane::tool {

// The inputs of `step` as they are now: its input files as written, or the regular files of its
// directory (links followed, its own output left out) as the directory joined with '/' and the
// name, in the order of their names. Paths it cannot read are left to the program to report.
std::vector<std::string> current_inputs(const BuildStep& step);

// The inputs of `step` now, each with its size, time and content hash, under `signature`. Inputs
// that cannot be read are left out (the program reports them).
RecordEntry stamp_inputs(const BuildStep& step, std::uint64_t signature);

// Whether `step` need not run: it was built before (`built`) with the same signature, its output
// is there, and its inputs are the same files with the same contents. A stamp (size and time) that
// differs from the record makes its content be hashed; only a different hash counts as a change.
// When only stamps differ, `refreshed` gets the entry with the stamps of now.
bool is_up_to_date(const BuildStep& step, const RecordEntry* built, std::uint64_t signature,
                   std::optional<RecordEntry>& refreshed);

// What a step's program did: its exit status and the lines it printed.
struct StepRun {
    int status = 0;
    std::vector<CapturedLine> lines;
};

// Runs the step's program in this thread, as the program would run from the project's folder
// with these words (the same bytes, lines and status). The output is written under a temporary
// name in its folder, which takes the output's name once the program has succeeded and is
// removed otherwise: a failure leaves what had the name as it was.
StepRun run_step(const BuildStep& step);

}  // namespace tolvane::tool
