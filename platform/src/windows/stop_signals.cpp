#include "stop_signals.hpp"

#include <windows.h>

#include <atomic>

#include "failure.hpp"
#include "windows/system_text.hpp"

namespace tolvane {

// Ctrl-C, Ctrl-Break and the closing of the console come to a handler on a thread of the
// system's; it sets an event that wait() waits for. For a closing console the system ends the
// process once the handler returns, so the handler holds on until the cleanup is done.
struct StopSignals::State {
    HANDLE event = nullptr;      // set by a stop request or wake()
    HANDLE cleaned_up = nullptr; // set when the owner has cleaned up
    std::atomic<bool> stop = false;
};

namespace {

std::atomic<StopSignals::State*> current_state = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    StopSignals::State* state = current_state.load();
    if (state == nullptr) return FALSE;
    state->stop = true;
    SetEvent(state->event);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(state->cleaned_up, 4500);
    }
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
    state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state_->cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state_->event == nullptr || state_->cleaned_up == nullptr) {
        const DWORD error = GetLastError();
        if (state_->event != nullptr) CloseHandle(state_->event);
        if (state_->cleaned_up != nullptr) CloseHandle(state_->cleaned_up);
        throw IoError(describe_windows_error(error));
    }
    current_state = state_.get();
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
        const DWORD error = GetLastError();
        current_state = nullptr;
        CloseHandle(state_->event);
        CloseHandle(state_->cleaned_up);
        throw IoError(describe_windows_error(error));
    }
}

StopSignals::~StopSignals() {
    SetEvent(state_->cleaned_up);
    // Requests from now on are taken and dropped while the process ends.
    current_state = nullptr;
    SetConsoleCtrlHandler(nullptr, TRUE);
    SetConsoleCtrlHandler(on_console_event, FALSE);
    // The state and its events are left to the process's end: the system's thread may still be
    // inside the handler, holding on to them.
    static_cast<void>(state_.release());
}

bool StopSignals::wait() {
    WaitForSingleObject(state_->event, INFINITE);
    return state_->stop.load();
}

void StopSignals::wake() { SetEvent(state_->event); }

}  // namespace tolvane
