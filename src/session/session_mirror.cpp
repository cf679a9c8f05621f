/*
 * Keeps the image, the bits known of it and the live state in step under one mutex. Sent frames
 * enter through apply_sent and completed reads through store_read; both raise the versions and
 * notify waiting readers. Frames sent during an open ReadWindow also go to a journal, which
 * store_read replays over the image it is given. Methods ending in _locked expect the caller to
 * hold the mutex.
 */
#include "session/session_mirror.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "protocol/channel.hpp"
#include "protocol/command_layout.hpp"
#include "prs/image_bytes.hpp"
#include "session/expected.hpp"
#include "session/frame_effect.hpp"
#include "session/preset_name.hpp"

namespace d73 {

SessionMirror::SessionMirror(std::string ip) : state_(default_state(std::move(ip))) {}

// Number, image copy and reader count are taken under one lock, so a frame is either already in
// the copy or goes to the journal with a higher number.
SessionMirror::ReadWindow::ReadWindow(SessionMirror& mirror) : mirror_(mirror) {
    std::lock_guard lock(mirror_.mutex_);
    since_ = mirror_.image_seq_;
    image_ = mirror_.image_;
    ++mirror_.journal_readers_;
}

SessionMirror::ReadWindow::~ReadWindow() {
    std::lock_guard lock(mirror_.mutex_);
    // Windows may overlap and share the journal, so only the last one to close empties it.
    if (--mirror_.journal_readers_ == 0) mirror_.journal_.clear();
}

LiveState SessionMirror::state() const {
    std::lock_guard lock(mutex_);
    LiveState s = state_;
    // Before the first store_read there is no live preset and the defaults stay. The channel
    // values go into the copy, not into state_.
    if (live_preset_) show_channels(live_locked().preset, asked_, s);
    return s;
}

// Call it after apply_sent has put the frame into the image: the raw word found there is kept
// beside the value, to tell later whether the value still applies.
void SessionMirror::ask(long long channel, Asking what, double value) {
    const auto ch = ChannelId::from_device(channel);
    if (!ch) throw std::out_of_range("no channel " + std::to_string(channel));
    const bool in = ch->is_input();
    const auto k = static_cast<std::size_t>(ch->index());
    std::lock_guard lock(mutex_);
    ChannelAsked& asked = asked_[static_cast<std::size_t>(ch->device())];
    if (what == Asking::gain) {
        const Field& f = in ? field::IN_GAIN : field::OUT_GAIN;
        asked.gain = Asked{value, u16_at(image_, f.of(k))};
    } else {
        const Field& f = in ? field::IN_DELAY : field::OUT_DELAY;
        asked.delay = Asked{value, u16_at(image_, f.of(k))};
    }
    state_version_.fetch_add(1);
    changes_.notify();
}

Meters SessionMirror::meters() const {
    std::lock_guard lock(mutex_);
    return state_.meters;
}

std::optional<LivePreset> SessionMirror::live_preset() const {
    std::lock_guard lock(mutex_);
    if (!live_preset_) return std::nullopt;
    return live_locked();
}

StateImage SessionMirror::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

std::vector<int> SessionMirror::last_missed() const {
    std::lock_guard lock(mutex_);
    return last_missed_;
}

void SessionMirror::set_last_missed(std::vector<int> missed) {
    std::lock_guard lock(mutex_);
    last_missed_ = std::move(missed);
}

std::vector<int> SessionMirror::unread() const {
    std::lock_guard lock(mutex_);
    return unknown_blocks(known_);
}

KnownBits SessionMirror::known() const {
    std::lock_guard lock(mutex_);
    return known_;
}

KnownBits SessionMirror::read_back() const {
    std::lock_guard lock(mutex_);
    return read_;
}

void SessionMirror::unread_changed_locked() {
    state_.unread = unread_of(known_).paths;
    state_version_.fetch_add(1);
    changes_.notify();
}

std::string SessionMirror::working_name() const {
    std::lock_guard lock(mutex_);
    return working_name_;
}

std::uint64_t SessionMirror::bump_image_seq_locked() {
    // The counter itself is guarded by the mutex; the atomic copy lets live_version() be read
    // without it.
    live_version_.store(++image_seq_);
    changes_.notify();
    return image_seq_;
}

void SessionMirror::apply_sent(ByteView frame) {
    std::lock_guard lock(mutex_);
    const auto sent = layout::read_sent(frame);
    // A frame that read_sent cannot read gets code 0 and still goes through the image steps below.
    const std::uint8_t code = sent ? sent->command.code : 0;
    if (code == cmd::PRESET_NAME) {
        working_name_ = decode_preset_name(sent->data);
        bump_image_seq_locked();  // the live preset shows it
    } else if (code == cmd::RECALL) {
        working_name_.clear();
        bump_image_seq_locked();
    }
    // What a frame sets is known from now on, whatever the unit held before.
    if (!all_known(known_)) {
        const StateImage touched = touched_bits(image_, frame);
        bool more = false;
        for (std::size_t k = 0; k < known_.size(); ++k) {
            // Bits are only added here. Known 0xF0 with touched 0x0F becomes 0xFF and is reported;
            // touched 0x30 leaves 0xF0 and counts as no change.
            const auto now = static_cast<std::uint8_t>(known_[k] | touched[k]);
            more = more || now != known_[k];
            known_[k] = now;
        }
        if (more) unread_changed_locked();
    }
    if (apply_frame(image_, frame)) {
        state_version_.fetch_add(1);  // the live state's channel values rest on the image
        // The entry carries the number after the change. A window opened at 7 sees the next change
        // as 8, and 8 > 7 gets it replayed.
        const std::uint64_t seq = bump_image_seq_locked();
        if (journal_readers_ > 0) journal_.push_back({seq, Bytes(frame.begin(), frame.end())});
    }
}

void SessionMirror::store_read(StateImage image, std::uint64_t since, Read read,
                               const std::vector<int>& got) {
    {
        // The lock must end with this block, because update() below takes the same mutex, which is
        // not recursive.
        std::lock_guard lock(mutex_);
        for (const auto& entry : journal_) {
            // Replayed in the order sent, so the last frame to set a value wins. With NOTHING_SENT
            // as `since` no entry is newer and none is applied.
            if (entry.seq > since) apply_frame(image, entry.frame);
        }
        image_ = image;
        const KnownBits before = known_;
        // A fresh read forgets all earlier knowledge before its own blocks are marked; a later one
        // keeps what was known.
        if (read == Read::fresh) {
            known_.fill(0);
            read_.fill(0);
        }
        mark_blocks_known(known_, got);
        mark_blocks_known(read_, got);
        if (known_ != before || read == Read::fresh) unread_changed_locked();
        bump_image_seq_locked();
        // What the unit holds replaces what was asked for.
        asked_ = {};
        live_preset_.emplace();
        // image_seq_ was just raised and so is not 0; the 0 here marks the new preset as not yet
        // decoded, and live_locked() fills it.
        live_seq_ = 0;
        live_locked();
    }
    // Uses the local image, which already carries the replayed frames. A name that read_name
    // rejects leaves the channel's earlier name.
    update([&](LiveState& s) { parse_names(image, s); });
}

}  // namespace d73
