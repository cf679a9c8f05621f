/*
 * Keeps SIGINT and SIGTERM blocked and lets one detached thread take them with sigwait, then end
 * the process.
 */
#include "shell/stop_signals.hpp"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <pthread.h>

namespace d73::shell {
namespace {

sigset_t _stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void hold_stop_signals() {
    const sigset_t set = _stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void on_stop_signal(std::function<void()> last) {
    std::thread([last = std::move(last)] {
        const sigset_t set = _stop_set();
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        last();
        // _Exit skips destructors and atexit handlers, so whatever must be saved belongs in
        // `last`; SIGINT, number 2, gives 130.
        std::_Exit(128 + signal);
    }).detach();
}

}  // namespace d73::shell
