/*
 * Keeps the program's own picture of what the unit should hold, built from the frames it sent, and
 * turns a later read into a list of parameters that disagree. record takes each frame, works out
 * through touched_bits which bits it sets, and stores their values, the mask of sent bits and the
 * frame itself. A reader notes seq before it begins, then passes that number to snapshot and the
 * result to expected_differences; list keeps what was found until a new frame or dismiss removes
 * it. Public methods share one mutex, and the sequence number only grows.
 */
#include "session/expected.hpp"

#include <algorithm>
#include <array>

#include "protocol/command_codes.hpp"
#include "prs/fields.hpp"
#include "session/frame_effect.hpp"

namespace d73 {
namespace {

constexpr std::size_t HEAD = 6;  // 10 02 src dst LEN CMD

// Which bytes of the image hold a link setting; made once, since every frame sent asks.
const std::array<bool, STATE_IMAGE_LEN>& _link_bytes() {
    // A function-local static is built on the first call, and C++ guarantees a single build even
    // when threads arrive together.
    static const auto bytes = [] {
        std::array<bool, STATE_IMAGE_LEN> out{};
        using namespace field;
        for (const Field* f : {&IN_LINK, &OUT_LINK})
            for (std::size_t ch = 0; ch < f->block->count; ++ch)
                if (f->of(ch) < out.size()) out[f->of(ch)] = true;
        return out;
    }();
    return bytes;
}

// The bits of a spot, byte by byte.
std::vector<std::pair<std::size_t, std::uint8_t>> _spot_bits(const Spot& spot) {
    // A zero mask means whole bytes; otherwise it covers the first two bytes, low byte first. At
    // 40, width 2, mask 0x0104 gives (40, 0x04) and (41, 0x01).
    std::vector<std::pair<std::size_t, std::uint8_t>> out;
    for (std::size_t k = 0; k < spot.width; ++k) {
        const std::uint8_t bits = spot.bits == 0 ? 0xFF
                                  : k < 2        ? static_cast<std::uint8_t>(spot.bits >> (8 * k))
                                                 : 0;
        if (bits) out.emplace_back(spot.at + k, bits);
    }
    return out;
}

}  // namespace

// One application misses bits that already had the sent value, so the frame is also applied to the
// opposite image. Writing 0x10 over 0x10 changes nothing in the first, but over 0xEF it changes
// all eight bits, and the union is 0xFF.
StateImage touched_bits(const StateImage& before, ByteView frame) {
    StateImage touched{};
    StateImage a = before;
    if (!apply_frame(a, frame)) return touched;
    // Link bytes keep their value in the inverted copy, so that an edit reaches the same
    // channels in both; a link frame itself is seen against the inverted byte.
    const bool link_frame = frame.size() > HEAD && frame[5] == cmd::LINK;
    StateImage inverted = before;
    const auto& link_bytes = _link_bytes();
    for (std::size_t k = 0; k < inverted.size(); ++k)
        if (link_frame || !link_bytes[k]) inverted[k] = static_cast<std::uint8_t>(~inverted[k]);
    StateImage b = inverted;
    apply_frame(b, frame);
    for (std::size_t k = 0; k < touched.size(); ++k)
        touched[k] = static_cast<std::uint8_t>((a[k] ^ before[k]) | (b[k] ^ inverted[k]));
    return touched;
}

std::vector<Difference> expected_differences(const StateImage& unit, const StateImage& expected,
                                             const StateImage& sent) {
    // Only sent bits are taken from the expected image, so nothing else can show up as a
    // difference. Unit 0x0F, expected 0xF1 and sent 0x03 give 0x0C | 0x01 = 0x0D.
    StateImage want = unit;
    for (std::size_t k = 0; k < want.size(); ++k)
        want[k] = static_cast<std::uint8_t>((unit[k] & ~sent[k]) | (expected[k] & sent[k]));
    return compare_presets(decode_preset(ByteView(unit.data(), unit.size())),
                           decode_preset(ByteView(want.data(), want.size())));
}

std::set<int> ExpectedValues::record(ByteView frame, const StateImage& before) {
    std::set<int> blocks;
    if (frame.size() > HEAD && frame[5] == cmd::RECALL) {
        clear();
        return blocks;
    }
    const StateImage touched = touched_bits(before, frame);
    StateImage after = before;
    apply_frame(after, frame);
    Sent entry{Bytes(frame.begin(), frame.end()), {}, 0};
    for (std::size_t k = 0; k < touched.size(); ++k)
        if (touched[k]) entry.bits.emplace_back(static_cast<std::uint16_t>(k), touched[k]);
    // A frame that touches no bits leaves the sequence number alone.
    if (entry.bits.empty()) return blocks;

    std::lock_guard lock(mutex_);
    entry.seq = ++seq_;
    for (const auto& [at, bits] : entry.bits) {
        values_[at] = static_cast<std::uint8_t>((values_[at] & ~bits) | (after[at] & bits));
        sent_[at] |= bits;
        last_touch_[at] = entry.seq;
        blocks.insert(static_cast<int>(at / STATE_BLOCK_LEN));
    }
    // An older frame whose every bit this one sets again is no longer needed to send them.
    std::erase_if(frames_, [&](const Sent& old) {
        return std::all_of(old.bits.begin(), old.bits.end(), [&](const auto& ob) {
            return (touched[ob.first] & ob.second) == ob.second;
        });
    });
    // One shared bit is enough to drop a listed difference. This must run before the entry is
    // moved away below.
    std::erase_if(listed_, [&](const Difference& d) { return _overlaps(entry, d.spot); });
    frames_.push_back(std::move(entry));
    return blocks;
}

void ExpectedValues::clear() {
    std::lock_guard lock(mutex_);
    values_.fill(0);
    sent_.fill(0);
    frames_.clear();
    listed_.clear();
    // Raised rather than reset: with a restart from 0, a read begun earlier would hold a higher
    // number than new frames and compare them too soon.
    ++seq_;
}

std::uint64_t ExpectedValues::seq() const {
    std::lock_guard lock(mutex_);
    return seq_;
}

ExpectedValues::Snapshot ExpectedValues::snapshot(std::uint64_t since) const {
    std::lock_guard lock(mutex_);
    Snapshot s{values_, sent_, seq_};
    // This works by whole bytes: one bit set after `since` leaves out its neighbours in that byte
    // too. With since 7, a byte last touched at 7 stays and one touched at 8 goes.
    for (std::size_t k = 0; k < s.sent.size(); ++k)
        if (last_touch_[k] > since) s.sent[k] = 0;
    return s;
}

void ExpectedValues::list(const std::vector<Difference>& found) {
    std::lock_guard lock(mutex_);
    for (const auto& d : found) {
        // By the parameter, whose label changes with its channel's name.
        auto it = std::find_if(listed_.begin(), listed_.end(),
                               [&](const Difference& l) { return l.path == d.path; });
        if (it != listed_.end())
            *it = d;
        else
            listed_.push_back(d);
    }
}

std::vector<Difference> ExpectedValues::listed() const {
    std::lock_guard lock(mutex_);
    return listed_;
}

std::size_t ExpectedValues::dismiss(const std::optional<std::string>& what) {
    std::lock_guard lock(mutex_);
    // The unit's value is accepted: it is no longer expected otherwise, until sent again.
    const auto forget = [&](const Difference& d) {
        if (what && d.what != *what && d.path != *what) return false;
        for (const auto& [at, bits] : _spot_bits(d.spot))
            sent_[at] &= static_cast<std::uint8_t>(~bits);
        return true;
    };
    return std::erase_if(listed_, forget);
}

std::vector<Bytes> ExpectedValues::frames_for_listed() const {
    std::lock_guard lock(mutex_);
    std::vector<Bytes> out;
    // Walking the frames on the outside returns each one at most once, however many listed
    // differences it overlaps.
    for (const auto& s : frames_) {
        if (std::any_of(listed_.begin(), listed_.end(),
                        [&](const Difference& d) { return _overlaps(s, d.spot); })) {
            out.push_back(s.frame);
        }
    }
    return out;
}

bool ExpectedValues::_overlaps(const Sent& s, const Spot& spot) {
    for (const auto& [at, bits] : _spot_bits(spot)) {
        for (const auto& [sat, sbits] : s.bits)
            if (sat == at && (sbits & bits)) return true;
    }
    return false;
}

}  // namespace d73
