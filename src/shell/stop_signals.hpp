#pragma once
// Ctrl+C and a polite kill end the program after a last word: the signals are held from the
// start (before any thread exists, so every thread inherits it) and one thread waits for
// them.

#include <functional>

namespace d73::shell {

// Call first in main, before any thread starts.
void hold_stop_signals();
// On SIGINT or SIGTERM: `last` runs on a thread of its own, then the process ends with
// status 128 + the signal's number, as the signal itself would have ended it.
void on_stop_signal(std::function<void()> last);

}  // namespace d73::shell
