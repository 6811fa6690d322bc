#include "stop_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "failure.hpp"

namespace tolvane {

// The stop signals are blocked in every thread and taken by sigwait. wake() sends SIGUSR1 to the
// process, which only a sigwait can take too; one from elsewhere is passed over.
struct StopSignals::State {
    sigset_t taken{};
    std::atomic<bool> woken = false;
};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->taken);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) sigaddset(&state_->taken, number);
    const int error = pthread_sigmask(SIG_BLOCK, &state_->taken, nullptr);
    if (error != 0) throw IoError(describe_os_error(error));
}

StopSignals::~StopSignals() {
    const timespec now{0, 0};
    while (sigtimedwait(&state_->taken, nullptr, &now) > 0 || errno == EINTR) {
    }
}

bool StopSignals::wait() {
    for (;;) {
        int number = 0;
        if (sigwait(&state_->taken, &number) != 0) continue;
        if (number != SIGUSR1) return true;
        if (state_->woken.exchange(false)) return false;
    }
}

void StopSignals::wake() {
    state_->woken = true;
    kill(getpid(), SIGUSR1);
}

}  // namespace tolvane
