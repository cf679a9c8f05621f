#pragma once
// One thread per unit for an action on several units: each unit's session paces its own
// frames, so units go at once and a unit that does not answer holds up no other.

#include <cstddef>
#include <thread>
#include <vector>

namespace d73::rig {

// Runs f(0) ... f(n-1) on threads of their own and returns when all have ended.
template <class F>
void at_once(std::size_t n, F&& f) {
    std::vector<std::jthread> threads;
    threads.reserve(n);
    for (std::size_t k = 0; k < n; ++k) threads.emplace_back([&f, k] { f(k); });
}

}  // namespace d73::rig
