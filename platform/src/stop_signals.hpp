// Requests to stop from outside the program (Ctrl-C, a closed terminal, a termination request),
// taken by one waiting thread instead of ending the process at once, so that the program can
// clean up before it ends.
#pragma once

#include <memory>

namespace tolvane {

class StopSignals {
public:
    // From here on the stop requests are held for wait(). Create it before any other thread
    // starts: threads started later inherit what it set up. Throws IoError.
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Requests that came in meanwhile are dropped; later ones are held until the process ends,
    // so that the cleanup done before this point is never cut short.
    ~StopSignals();

    // Waits until a stop request arrives (true) or wake() is called (false).
    bool wait();

    // Ends a wait() of another thread, now or when it begins.
    void wake();

    struct State;  // the system's side, opaque here

private:
    std::unique_ptr<State> state_;
};

}  // namespace tolvane
