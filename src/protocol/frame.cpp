/*
 * Builds outgoing command frames and picks known replies out of raw received bytes. The
 * build_packet overloads check the command code and the data length, then hand _frame a function
 * that yields each data byte; _frame lays out and checksums the result. The find functions go the
 * other way: they scan a run for a header pattern and copy the payload out, so results don't
 * depend on the run's storage. Nothing is remembered between calls, so a reply that is still
 * incomplete is only found when the run is passed again with the rest.
 */
#include "protocol/frame.hpp"

#include <algorithm>
#include <string>

#include "protocol/channel.hpp"
#include "protocol/command_codes.hpp"

namespace d73 {
namespace {

// Shortest runs the loose match looks at: a name reply up to its index byte plus the two
// end-marker bytes, a block reply two bytes more.
constexpr std::size_t NAME_MIN_RUN = 9;
constexpr std::size_t BLOCK_MIN_RUN = 11;
constexpr std::size_t METER_MIN_RUN = 48;  // header and 42 data bytes

// The whole frame is sized once and written in place: inserting the header into a
// reserved vector made GCC's -O3 see a write past an empty buffer.
Bytes _frame(std::uint8_t cmd, std::size_t n, auto byte_at) {
    // Six header bytes, n data bytes, two end-marker bytes and the checksum. With n = 2 the frame
    // has 11 bytes: data at 6 and 7, 10 03 at 8 and 9, checksum at 10.
    Bytes out(n + 9);
    // The length byte counts the command as well as the data, so the 254-byte limit in
    // _check_length makes it 255 at most, which still fits.
    const std::uint8_t header[] = {0x10, 0x02, 0x00, DEV_ID, static_cast<std::uint8_t>(n + 1), cmd};
    std::copy(std::begin(header), std::end(header), out.begin());
    for (std::size_t i = 0; i < n; ++i) out[6 + i] = byte_at(i);
    out[n + 6] = 0x10;
    out[n + 7] = 0x03;
    std::uint8_t sum = 0;
    // The XOR covers everything before the checksum slot, both markers included, so it must run
    // after the end marker is written.
    for (std::size_t i = 0; i < n + 8; ++i) sum ^= out[i];
    out[n + 8] = sum;
    return out;
}

std::uint8_t _cmd_byte(long long cmd) {
    // Checked while still wide: narrowed first, 256 would pass as command 0.
    if (cmd < 0 || cmd > 255) {
        throw ProtocolError("command code out of range 0-255: " + std::to_string(cmd));
    }
    return static_cast<std::uint8_t>(cmd);
}

void _check_length(std::size_t n) {
    if (n > MAX_DATA) {
        throw ProtocolError("too many data bytes for one frame: " + std::to_string(n) +
                            " (at most 254)");
    }
}

std::optional<std::size_t> _loose_match(ByteView run, std::uint8_t cmd, std::uint8_t index,
                                        std::size_t min_run) {
    if (run.size() < min_run) return std::nullopt;
    for (std::size_t j = 0; j + min_run <= run.size(); ++j) {
        // Bytes 2 to 4, the addresses and the length, are not compared. Since min_run is at least
        // 9, j + 6 always lies inside the run.
        if (run[j] == 0x10 && run[j + 1] == 0x02 && run[j + 5] == cmd && run[j + 6] == index) {
            return j;
        }
    }
    return std::nullopt;
}

bool _header_at(ByteView run, std::size_t j, const std::uint8_t (&header)[6]) {
    return std::equal(header, header + 6, run.begin() + static_cast<std::ptrdiff_t>(j));
}

}  // namespace

Bytes build_packet(long long cmd, std::span<const long long> data) {
    std::uint8_t code = _cmd_byte(cmd);
    _check_length(data.size());
    // All values are checked before the frame is built, so the narrowing cast in the lambda loses
    // nothing.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] < 0 || data[i] > 255) {
            throw ProtocolError("data byte " + std::to_string(i) +
                                " out of range 0-255: " + std::to_string(data[i]));
        }
    }
    return _frame(code, data.size(),
                  [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); });
}

Bytes build_packet(long long cmd, ByteView data) {
    std::uint8_t code = _cmd_byte(cmd);
    _check_length(data.size());
    return _frame(code, data.size(), [&](std::size_t i) { return data[i]; });
}

Bytes build_packet(long long cmd, std::initializer_list<long long> data) {
    return build_packet(cmd, std::span<const long long>(data.begin(), data.size()));
}

std::optional<Bytes> find_name_reply(ByteView run, std::uint8_t index) {
    auto j = _loose_match(run, cmd::PRESET_NAME_REQUEST, index, NAME_MIN_RUN);
    if (!j) return std::nullopt;
    std::size_t start = *j + 7;
    // The match left at least nine bytes from j, so start is below run.size() and the range can't
    // be inverted.
    std::size_t end = std::min(start + PRESET_NAME_LEN, run.size());
    return Bytes(run.begin() + static_cast<std::ptrdiff_t>(start),
                 run.begin() + static_cast<std::ptrdiff_t>(end));
}

std::optional<Bytes> find_block_reply(ByteView run, std::uint8_t index) {
    auto j = _loose_match(run, cmd::BLOCK_REPLY, index, BLOCK_MIN_RUN);
    if (!j) return std::nullopt;
    std::size_t start = *j + 7;
    if (start + STATE_BLOCK_LEN > run.size()) return std::nullopt;
    return Bytes(run.begin() + static_cast<std::ptrdiff_t>(start),
                 run.begin() + static_cast<std::ptrdiff_t>(start + STATE_BLOCK_LEN));
}

std::vector<BroadcastBlock> find_broadcasts(ByteView run) {
    std::vector<BroadcastBlock> out;
    std::size_t j = 0;
    while (j + BROADCAST_FRAME_SPAN <= run.size()) {
        if (_header_at(run, j, BROADCAST_HEADER)) {
            auto first = run.begin() + static_cast<std::ptrdiff_t>(j + 7);
            out.push_back({run[j + 6], Bytes(first, first + STATE_BLOCK_LEN)});
            // Jumping over the whole match keeps block bytes that happen to look like a header
            // from being reported as another broadcast.
            j += BROADCAST_FRAME_SPAN;
        } else {
            ++j;
        }
    }
    return out;
}

std::optional<Bytes> find_last_meter_reply(ByteView run) {
    if (run.size() < 6) return std::nullopt;
    // Starts at the last position where six header bytes fit and walks back to 0. The test
    // decrements before the body runs, so the unsigned j never wraps inside it: a 6-byte run tries
    // j = 0 only.
    for (std::size_t j = run.size() - 6 + 1; j-- > 0;) {
        if (!_header_at(run, j, METER_HEADER)) continue;
        if (run.size() - j < METER_MIN_RUN) return std::nullopt;
        auto first = run.begin() + static_cast<std::ptrdiff_t>(j + 6);
        return Bytes(first, first + METER_DATA_LEN);
    }
    return std::nullopt;
}

}  // namespace d73
