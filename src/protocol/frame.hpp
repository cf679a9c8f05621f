#pragma once
// Frames on the unit's link: 10 02, source, destination, LEN, CMD, DATA, 10 03, XOR checksum.
// Received bytes are never split into frames; replies are found by byte patterns.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace d73 {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The one error type of the protocol layer: a value that cannot be framed or encoded.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint8_t DEV_ID = 0x01;
inline constexpr std::size_t MAX_DATA = 254;

// Fails with ProtocolError (naming the bad value) for a cmd or data value outside 0-255
// or more than 254 data bytes.
Bytes build_packet(long long cmd, std::span<const long long> data = {});
Bytes build_packet(long long cmd, ByteView data);
Bytes build_packet(long long cmd, std::initializer_list<long long> data);

// Loose reply match: first j with run[j]=0x10, run[j+1]=0x02, run[j+5]=cmd, run[j+6]=index.
// Preset name reply (cmd 0x29): up to 14 name bytes, fewer where the run ends.
std::optional<Bytes> find_name_reply(ByteView run, std::uint8_t index);
// State block reply (cmd 0x24): the 50 bytes, only when all are in the run; an incomplete
// first match still ends the search.
std::optional<Bytes> find_block_reply(ByteView run, std::uint8_t index);

// Exact header match.
inline constexpr std::uint8_t BROADCAST_HEADER[6] = {0x10, 0x02, 0x01, 0x00, 0x34, 0x24};
inline constexpr std::uint8_t METER_HEADER[6] = {0x10, 0x02, 0x01, 0x00, 0x2B, 0x40};
inline constexpr std::size_t BROADCAST_FRAME_SPAN = 57;  // header, index, 50 block bytes
inline constexpr std::size_t METER_DATA_LEN = 42;
inline constexpr std::size_t STATE_BLOCK_LEN = 50;

struct BroadcastBlock {
    std::uint8_t index;
    Bytes block;  // 50 bytes
};
// Every state broadcast, scanning forward past the 57 bytes of each match.
std::vector<BroadcastBlock> find_broadcasts(ByteView run);
// The 42 data bytes after the last meter header; none when that newest reply is still
// incomplete (it hides an older complete one until the rest arrives).
std::optional<Bytes> find_last_meter_reply(ByteView run);

}  // namespace d73
