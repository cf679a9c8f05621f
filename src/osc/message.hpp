#pragma once
// One OSC message as plain values, and its bytes: the OSC library reads and writes them.
// Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/frame.hpp"

namespace d73::osc {

struct Nil {
    bool operator==(const Nil&) const = default;
};
// The argument types a show controller sends: i, h, f, d, s (and S), T, F, N.
using Value = std::variant<std::int64_t, float, double, std::string, bool, Nil>;

struct Message {
    std::string path;
    std::vector<Value> args;
    bool operator==(const Message&) const = default;
};

// None for bytes that are no OSC message (bundles included) or that carry an argument type
// outside Value.
std::optional<Message> decode(ByteView bytes);
// Integers go out as i when they fit 32 bits, else h.
Bytes encode(const Message& message);

// "i", "f", "s"...: the type of each argument, as OSC writes it.
std::string type_tags(const Message& message);

}  // namespace d73::osc
