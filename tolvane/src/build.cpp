/*
 * Builds the lines of a project file in parallel, in the order their dependencies allow, and keeps
 * a record so that a later run can leave out what is up to date. run_build reads and plans the
 * project, moves into its folder, loads the old record and gives all three to Build. There the
 * calling thread queues steps whose prerequisites are done, worker threads check or run them, and
 * their results travel back through a second queue to the calling thread, which updates the record
 * and prints. One mutex guards both queues and the stop flag. The threads are joined before the
 * record is written and the summary is counted.
 */
#include "build.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "build_console.hpp"
#include "build_plan.hpp"
#include "build_record.hpp"
#include "build_step.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "paths.hpp"
#include "project_file.hpp"
#include "safe_output.hpp"
#include "stop_signals.hpp"
#include "shell_words.hpp"
#include "working_directory.hpp"

namespace tolvane::tool {
namespace {

using Clock = std::chrono::steady_clock;

// Where a step ended.
enum class Outcome { Pending, Built, UpToDate, WouldBuild, Failed, NotBuilt };

// What a worker found for one step.
struct StepResult {
    // Index into steps_, not a line number of the project file.
    std::size_t step = 0;
    Outcome outcome = Outcome::Pending;
    StepRun run;
    // Set for a successful build, and possibly by is_up_to_date for a step that needs no run;
    // empty otherwise.
    std::optional<RecordEntry> entry;  // the record's new entry for it, if any
};

// Runs one plan, once. Steps, outcomes, wait counts and dependents are parallel vectors indexed by
// step. Workers read the steps and the old record without a lock, since neither changes while they
// run; everything else outside the mutex belongs to the thread that calls run().
class Build {
public:
    // The initialisers depend on the order in which the members are declared: steps_ must be
    // filled before the vectors take its size, and previous_ before record_ copies it. The command
    // is held by reference, so it must outlive this object.
    Build(const BuildCommand& command, std::vector<BuildStep> steps, BuildRecord record)
        : command_(command), steps_(std::move(steps)), previous_(std::move(record)), record_(previous_),
          outcomes_(steps_.size(), Outcome::Pending), waiting_(steps_.size(), 0), dependents_(steps_.size()) {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            // Turns the waits_for lists round. If step 2 waits for steps 0 and 1, waiting_[2] is 2
            // and step 2 is listed under both. A prerequisite named twice is counted twice on both
            // sides, so the count still reaches zero.
            waiting_[i] = steps_[i].waits_for.size();
            for (const std::size_t before : steps_[i].waits_for) dependents_[before].push_back(i);
        }
    }

    // Returns 0 when each step was built, up to date or, in a dry run, would be built, and 1 when
    // a step failed or was not built or the record could not be written.
    int run(StopSignals& stop_signals) {
        bool stop_requested = false;
        // Waiting for a stop request blocks, so it gets a thread of its own, which passes the
        // request on through the flag and the condition that drive() sleeps on.
        std::thread watcher([&] {
            if (!stop_signals.wait()) return;
            {
                const std::lock_guard lock(mutex_);
                stop_requested = true;
            }
            results_ready_.notify_one();
        });
        // hardware_concurrency() may return 0 when the number is unknown, hence the floor of one.
        const unsigned jobs = command_.jobs != 0 ? command_.jobs : std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> workers;
        // No more threads than steps: 8 jobs for 3 steps start 3 workers. An empty plan still
        // starts one, which waits until it is closed down.
        for (unsigned i = 0; i < std::min<std::size_t>(jobs, std::max<std::size_t>(steps_.size(), 1)); ++i) {
            workers.emplace_back([this] { work(); });
        }
        int status = 0;
        try {
            drive(stop_requested);
        } catch (...) {
            // The threads must be joined before the exception leaves, because destroying a
            // joinable std::thread ends the program.
            finish_threads(workers, stop_signals, watcher);
            throw;
        }
        finish_threads(workers, stop_signals, watcher);
        if (!command_.dry_run && !write_record()) status = 1;
        // stop_requested can be read without the mutex here, as the watcher that writes it has
        // been joined.
        if (!summarise(stop_requested)) status = 1;
        return status;
    }

private:
    // Ends all threads, after a normal run or an exception. Steps still queued are dropped, while
    // a step already with a worker runs to its end before the join returns.
    void finish_threads(std::vector<std::thread>& workers, StopSignals& stop_signals, std::thread& watcher) {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            queue_.clear();
        }
        work_ready_.notify_all();
        for (std::thread& worker : workers) worker.join();
        // Releases the watcher from its wait when no stop request came; otherwise the join below
        // would block.
        stop_signals.wake();
        watcher.join();
    }

    void work() {
        for (;;) {
            std::size_t index;
            bool forced;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
                // An empty queue after the wait means that closing_ is set.
                if (queue_.empty()) return;
                index = queue_.front().first;
                forced = queue_.front().second;
                queue_.pop_front();
            }
            StepResult result;
            try {
                // Runs without the mutex, so that several steps can proceed at once.
                result = process(index, forced);
            } catch (const std::exception& error) {
                // Exhausted memory, or a failure around the step's own run.
                const std::string message = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                                ? std::string(OUT_OF_MEMORY)
                                                : std::string("error: ") + error.what();
                // A failure is handed back as a result like any other. An exception leaving the
                // thread would end the program, and a missing result would keep outstanding_ above
                // zero and drive() waiting.
                result = StepResult{index, Outcome::Failed, StepRun{FATAL_STATUS, {{StandardStream::Error, message}}},
                                    std::nullopt};
            }
            {
                const std::lock_guard lock(mutex_);
                results_.push_back(std::move(result));
            }
            results_ready_.notify_one();
        }
    }

    // Decides one step on a worker thread: up to date, would be built, or run now. It touches no
    // shared state that changes, and leaves the record to take().
    StepResult process(std::size_t index, bool forced) {
        const BuildStep& step = steps_[index];
        StepResult result{index, Outcome::Pending, {}, std::nullopt};
        const std::uint64_t signature = command_signature(step.words, version());
        // A forced step skips the check: in a dry run its prerequisite was not really rebuilt, so
        // the files on disk could make it look up to date.
        if (!command_.always && !forced) {
            const auto recorded = previous_.find(path_key(step.output));
            const RecordEntry* built = recorded == previous_.end() ? nullptr : &recorded->second;
            if (is_up_to_date(step, built, signature, result.entry)) {
                result.outcome = Outcome::UpToDate;
                return result;
            }
        }
        if (command_.dry_run) {
            result.outcome = Outcome::WouldBuild;
            return result;
        }
        // The inputs are stamped before the program runs. Stamped afterwards, an input edited
        // during the run would be recorded as if the output had been made from it.
        RecordEntry entry = stamp_inputs(step, signature);
        result.run = run_step(step);
        if (result.run.status == 0) result.entry = std::move(entry);
        result.outcome = result.run.status == 0 ? Outcome::Built : Outcome::Failed;
        return result;
    }

    // The caller holds the mutex and notifies the workers itself, once for a whole batch.
    void enqueue(std::size_t index, bool forced) {
        queue_.emplace_back(index, forced);
        ++outstanding_;
    }

    // Hands out the steps as those they wait for end, takes their results, shows them, and stops
    // handing out at a stop request; returns once no step is out with a worker.
    void drive(bool& stop_requested) {
        started_ = Clock::now();
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < steps_.size(); ++i) {
                if (waiting_[i] == 0) enqueue(i, false);
            }
        }
        work_ready_.notify_all();
        std::unique_lock lock(mutex_);
        bool stopping = false;
        while (outstanding_ > 0) {
            // The time limit lets the progress line move on while long steps run. Testing
            // !stopping keeps a request already dealt with from waking the loop again and again.
            results_ready_.wait_for(lock, std::chrono::milliseconds(250),
                                    [&] { return !results_.empty() || (stop_requested && !stopping); });
            if (stop_requested && !stopping) {
                stopping = true;
                // Queued steps will give no result, so they leave the count here. With 5
                // outstanding and 3 of them queued, the loop goes on for the other 2.
                outstanding_ -= queue_.size();
                queue_.clear();
                console_.err("Stopping: the lines under way finish, no other starts.");
            }
            std::deque<StepResult> taken;
            // Takes the whole batch under the lock, then releases it: take() locks the same mutex,
            // and printing should not hold up the workers.
            taken.swap(results_);
            lock.unlock();
            bool ready_more = false;
            // The |= evaluates take() for each result; a short-circuiting || would skip results
            // after the first that frees a step.
            for (StepResult& result : taken) ready_more |= take(std::move(result), stopping);
            show_progress();
            lock.lock();
            if (ready_more) work_ready_.notify_all();
        }
        console_.end_progress();
    }

    // Records and shows one result; returns whether steps were handed out after it. Called with
    // the mutex not held, except around the queue.
    bool take(StepResult result, bool stopping) {
        const BuildStep& step = steps_[result.step];
        outcomes_[result.step] = result.outcome;
        ++done_;
        const std::string where = command_.file + ":" + std::to_string(step.line) + ": ";
        const std::string key = path_key(step.output);
        switch (result.outcome) {
            case Outcome::Built:
                // process() sets an entry whenever it reports Built, so the optional is not empty
                // here.
                record_[key] = std::move(*result.entry);
                if (!console_.terminal()) {
                    console_.out(count_text(done_, steps_.size()) + " built " + step.output);
                }
                break;
            case Outcome::UpToDate:
                if (result.entry) record_[key] = std::move(*result.entry);
                break;
            case Outcome::WouldBuild: console_.out(where + shell_line(step.words, posix_shell_word)); break;
            default: {
                // Forgets the earlier success, so that the next run does not take an output left
                // by the failed command as up to date.
                record_.erase(key);
                bool told = false;
                for (const CapturedLine& line : result.run.lines) {
                    if (line.stream != StandardStream::Error) continue;
                    console_.err(where + line.text);
                    told = true;
                }
                if (!told) console_.err(where + step.words[0] + " failed with status " + std::to_string(result.run.status));
                break;
            }
        }
        if (result.outcome == Outcome::Built) {
            // Warnings of a program that succeeded (such as bundra's skipped names).
            for (const CapturedLine& line : result.run.lines) {
                if (line.stream == StandardStream::Error) console_.err(where + line.text);
            }
        }
        const bool passed = result.outcome != Outcome::Failed;
        bool handed_out = false;
        const std::lock_guard lock(mutex_);
        // The count falls and rises for new steps under one lock, so drive() cannot see zero while
        // a step has just become ready.
        --outstanding_;
        // After a failure the dependents' counts are not lowered. They can then not reach zero,
        // and those steps stay Pending up to the summary.
        if (!passed || stopping) return false;
        for (const std::size_t after : dependents_[result.step]) {
            // One prerequisite that would be built is enough, and the flag stays set while the
            // others end.
            forced_[after] = forced_[after] || result.outcome == Outcome::WouldBuild;
            if (--waiting_[after] == 0) {
                enqueue(after, forced_[after]);
                handed_out = true;
            }
        }
        return handed_out;
    }

    // Estimates the time left from the average so far: 3 of 12 steps done in 12 seconds gives 12 *
    // 9 / 3, about 36 seconds.
    void show_progress() {
        if (!console_.terminal()) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
        std::string text = count_text(done_, steps_.size()) + " " + seconds_text(elapsed) + " elapsed";
        if (done_ > 0 && done_ < steps_.size()) {
            const double left = elapsed * static_cast<double>(steps_.size() - done_) / static_cast<double>(done_);
            text += ", about " + seconds_text(left) + " left";
        }
        console_.progress(text);
    }

    // Keeps entries for outputs of the present plan, so lines removed from the project drop out.
    // As record_ began as a copy of the old record, steps that were not reached keep their former
    // entries.
    bool write_record() {
        BuildRecord kept;
        for (const BuildStep& step : steps_) {
            const auto found = record_.find(path_key(step.output));
            if (found != record_.end()) kept.insert(*found);
        }
        const std::string text = format_build_record(kept);
        const std::string name = record_name(split_final_component(command_.file).name);
        try {
            const TargetDirectory directory = TargetDirectory::open(".");
            PendingFile file = PendingFile::create(directory, name);
            file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            file.finish();
            // Taking the name comes last, so an error in writing or finishing leaves before the
            // new file claims it.
            file.take_name(true);
            return true;
        } catch (const IoError& error) {
            console_.err("Cannot write the build record '" + name + "': " + error.description());
            return false;
        }
    }

    // Tells what was not built and why, then the summary line; returns whether everything built.
    bool summarise(bool stop_requested) {
        std::size_t built = 0, up_to_date = 0, would_build = 0, failed = 0, not_built = 0;
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            switch (outcomes_[i]) {
                case Outcome::Built: ++built; break;
                case Outcome::UpToDate: ++up_to_date; break;
                case Outcome::WouldBuild: ++would_build; break;
                case Outcome::Failed: ++failed; break;
                default:
                    ++not_built;
                    // After a stop request the count in the summary says it; otherwise each line
                    // tells which failure kept it back.
                    if (!stop_requested) {
                        console_.err(command_.file + ":" + std::to_string(steps_[i].line) +
                                     ": not built: it waits for line " + std::to_string(first_failed(i)) +
                                     ", which did not build");
                    }
            }
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
        std::string line = command_.dry_run ? "Would build " + std::to_string(would_build)
                                            : "Built " + std::to_string(built);
        line += ", up to date " + std::to_string(up_to_date) + ", failed " + std::to_string(failed);
        if (not_built > 0) line += ", not built " + std::to_string(not_built);
        line += ", in " + seconds_text(elapsed);
        if (stop_requested) line += " (stopped)";
        console_.out(line);
        // A stop request that arrives after the last step adds "(stopped)" to the line but does
        // not turn success into failure.
        return failed == 0 && not_built == 0;
    }

    // The line of a step that `index` waits for, directly or not, that failed.
    std::size_t first_failed(std::size_t index) const {
        for (const std::size_t before : steps_[index].waits_for) {
            if (outcomes_[before] == Outcome::Failed) return steps_[before].line;
            if (outcomes_[before] == Outcome::Pending) return first_failed(before);
        }
        return steps_[index].line;
    }

    const BuildCommand& command_;
    std::vector<BuildStep> steps_;
    const BuildRecord previous_;  // as read: what the workers look at
    BuildRecord record_;          // as it will be written: changed by the driving thread only
    std::vector<Outcome> outcomes_;
    std::vector<std::size_t> waiting_;
    std::vector<std::vector<std::size_t>> dependents_;
    std::vector<bool> forced_ = std::vector<bool>(steps_.size(), false);
    BuildConsole console_;
    Clock::time_point started_ = Clock::now();
    // Steps with a result of any kind, failures included.
    std::size_t done_ = 0;

    std::mutex mutex_;  // guards the queue, the results, `outstanding_` and `closing_`
    std::condition_variable work_ready_;
    std::condition_variable results_ready_;
    std::deque<std::pair<std::size_t, bool>> queue_;  // step, and whether it must run (a dry run)
    std::deque<StepResult> results_;
    std::size_t outstanding_ = 0;  // steps queued or with a worker
    bool closing_ = false;
};

}  // namespace

// Problems in the project file are all printed and end the run before anything is built; failing
// to read it or to enter its folder throws Failure instead.
int run_build(const BuildCommand& command) {
    const std::string text = [&] {
        try {
            const Bytes bytes = read_whole_file(command.file);
            return std::string(bytes.begin(), bytes.end());
        } catch (const IoError& error) {
            throw Failure("Cannot read the project file '" + command.file + "': " + error.description(),
                          FATAL_STATUS);
        }
    }();
    const ProjectText project = split_project_text(text);
    BuildPlan plan = plan_build(project.commands);
    std::vector<ProjectProblem> problems = project.problems;
    problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
    if (!problems.empty()) {
        // Merges the problems of both passes into line order; the stable sort keeps those of the
        // splitting first within a line.
        std::stable_sort(problems.begin(), problems.end(),
                         [](const ProjectProblem& a, const ProjectProblem& b) { return a.line < b.line; });
        for (const ProjectProblem& problem : problems) {
            print_err(command.file + ":" + std::to_string(problem.line) + ": " + problem.message);
        }
        print_err("Nothing was built.");
        return INVALID_STATUS;
    }

    // The stop requests are held from before any other thread starts.
    StopSignals stop_signals;
    // The folder changes only after the project file has been read, because a relative
    // command.file counts from the starting folder. From here on the record is found by its bare
    // name.
    const ParentAndName place = split_final_component(command.file);
    try {
        change_directory(place.directory);
    } catch (const IoError& error) {
        throw Failure("Cannot move to the project's folder '" + place.directory + "': " + error.description(),
                      FATAL_STATUS);
    }
    BuildRecord record;
    try {
        const Bytes bytes = read_whole_file(record_name(place.name));
        record = parse_build_record(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const IoError&) {
        // No record yet: everything is built.
    }
    Build build(command, std::move(plan.steps), std::move(record));
    return build.run(stop_signals);
}

}  // namespace tolvane::tool
