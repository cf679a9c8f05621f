#pragma once
// Counting and finding bytes in the 64 KiB buffers of preset files, eight bytes at a time.
// Pure.

#include <cstddef>

#include "protocol/frame.hpp"

namespace d73 {

// Bytes other than 0xFF (the FIR block's bytes in use).
std::size_t count_not_ff(ByteView bytes);

// Positions below the shorter length where the two differ.
std::size_t count_differing(ByteView a, ByteView b);

// The first position from `from` below the shorter length where the two differ; the shorter
// length when none does, and `from` itself when it is not below the shorter length.
std::size_t first_differing(ByteView a, ByteView b, std::size_t from);

}  // namespace d73
