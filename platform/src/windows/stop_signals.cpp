#include "stop_signals.hpp"

#include <windows.h>

#include <atomic>

#include "failure.hpp"
#include "file_descriptor.hpp"
#include "wide.hpp"

namespace tolvane {

// Ctrl-C, Ctrl-Break and the closing of the console come to a handler on a thread of the
// system's; it sets an event that wait() waits for. For a closing console the system ends the
// process once the handler returns, so the handler holds on until the cleanup is done.
struct StopSignals::State {
    FileDescriptor event;       // set by a stop request or wake()
    FileDescriptor cleaned_up;  // set when the owner has cleaned up
    std::atomic<bool> stop = false;
};

namespace {

std::atomic<StopSignals::State*> current_state = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    StopSignals::State* state = current_state.load();
    if (state == nullptr) return FALSE;
    state->stop = true;
    ::SetEvent(state->event.get());
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(state->cleaned_up.get(), 4500);
    }
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
    state_->event = FileDescriptor(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (state_->event.get() == nullptr) throw IoError(windows::describe_last_error());
    state_->cleaned_up = FileDescriptor(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (state_->cleaned_up.get() == nullptr) throw IoError(windows::describe_last_error());
    current_state = state_.get();
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        const std::string error = windows::describe_last_error();
        current_state = nullptr;
        throw IoError(error);
    }
}

StopSignals::~StopSignals() {
    ::SetEvent(state_->cleaned_up.get());
    // Requests from now on are taken and dropped while the process ends.
    current_state = nullptr;
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    // The state and its events are left to the process's end: the system's thread may still be
    // inside the handler, holding on to them.
    static_cast<void>(state_.release());
}

bool StopSignals::wait() {
    ::WaitForSingleObject(state_->event.get(), INFINITE);
    return state_->stop.load();
}

void StopSignals::wake() { ::SetEvent(state_->event.get()); }

}  // namespace tolvane
