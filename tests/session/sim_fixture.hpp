#pragma once
// A connected session against the in-process emulator.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "session_fixture.hpp"
#include "sim/sim_server.hpp"

namespace d73::test {

// "10 02 00 01" -> bytes.
Bytes hex_bytes(std::string_view text);

// Frames the emulator received, without the ones the keep-alive loop sent.
std::vector<Bytes> received(const sim::SimServer& sim, bool skip_keepalives = true);

inline sim::Options sim_options(bool immediate_broadcast = true) {
    sim::Options o;
    o.time_scale = SCALE;
    o.immediate_broadcast = immediate_broadcast;
    return o;
}

}  // namespace d73::test
