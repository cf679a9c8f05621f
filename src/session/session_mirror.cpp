/*
 * Holds the session's copy of the unit's state behind one mutex: the raw image, the record for
 * readers, the working name and the decoded preset. Sent frames come in through apply_sent and
 * finished reads through store_read; a change to the image or name raises image_seq_, which
 * live_preset compares with live_seq_ to see whether its decoded preset is out of date. While a
 * ReadWindow is open, apply_sent also journals the frames it applied, and store_read replays the
 * newer ones over the image just read.
 */
#include "session/session_mirror.hpp"

#include <algorithm>

#include "protocol/command_codes.hpp"
#include "session/frame_effect.hpp"
#include "session/preset_name.hpp"

namespace d73 {

SessionMirror::SessionMirror(std::string ip) : state_(default_state(std::move(ip))) {}

SessionMirror::ReadWindow::ReadWindow(SessionMirror& mirror) : mirror_(mirror) {
    std::lock_guard lock(mirror_.mutex_);
    // Number, copy and reader count are taken under one lock, so each applied frame is either in
    // the copy already or gets journaled with a higher number.
    since_ = mirror_.image_seq_;
    image_ = mirror_.image_;
    ++mirror_.journal_readers_;
}

SessionMirror::ReadWindow::~ReadWindow() {
    std::lock_guard lock(mirror_.mutex_);
    // Only the last window to close may clear the journal, as another open one still needs its
    // entries.
    if (--mirror_.journal_readers_ == 0) mirror_.journal_.clear();
}

LiveState SessionMirror::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

Meters SessionMirror::meters() const {
    std::lock_guard lock(mutex_);
    return state_.meters;
}

std::optional<LivePreset> SessionMirror::live_preset() const {
    StateImage image;
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(mutex_);
        if (live_seq_ >= image_seq_) return live_preset_;
        // Copied so that the decoding runs without the lock. If another thread decodes a later
        // image meanwhile, the newer preset is returned.
        image = image_;
        seq = image_seq_;
    }
    _live_preset_step(image, seq);
    std::lock_guard lock(mutex_);
    return live_preset_;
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
    return unread_;
}

void SessionMirror::set_unread(std::vector<int> blocks) {
    std::lock_guard lock(mutex_);
    unread_ = std::move(blocks);
}

void SessionMirror::keep_unread_within(const std::vector<int>& missed) {
    std::lock_guard lock(mutex_);
    // Only ever shrinks the list: unread {3, 7} with missed {7, 9} becomes {7}, and 9 is not
    // added.
    std::erase_if(
        unread_, [&](int b) { return std::find(missed.begin(), missed.end(), b) == missed.end(); });
}

std::string SessionMirror::working_name() const {
    std::lock_guard lock(mutex_);
    return working_name_;
}

// The caller must hold mutex_, since image_seq_ is raised here without locking.
std::uint64_t SessionMirror::bump_image_seq_locked() {
    live_version_.store(++image_seq_);
    changes_.notify();
    return image_seq_;
}

void SessionMirror::apply_sent(ByteView frame) {
    constexpr std::size_t HEAD = 6, TAIL = 3, NAME_LEN = PRESET_NAME_LEN;
    std::lock_guard lock(mutex_);
    // A frame with nothing after its head counts as code 0, which also avoids reading past a short
    // frame.
    const std::uint8_t code = frame.size() > HEAD ? frame[5] : 0;
    if (code == cmd::PRESET_NAME && frame.size() >= HEAD + NAME_LEN + TAIL) {
        working_name_ = decode_preset_name(frame.subspan(HEAD, NAME_LEN));
        bump_image_seq_locked();  // the live preset shows it
    } else if (code == cmd::RECALL) {
        working_name_.clear();
        bump_image_seq_locked();
    }
    if (apply_frame(image_, frame)) {
        const std::uint64_t seq = bump_image_seq_locked();
        if (journal_readers_ > 0) journal_.push_back({seq, Bytes(frame.begin(), frame.end())});
    }
}

void SessionMirror::store_read(StateImage image, std::uint64_t since) {
    std::uint64_t seq = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : journal_) {
            // Entries up to since were in the image when the window opened. With since at 40,
            // entries 41 and 43 are applied again, in the order sent.
            if (entry.seq > since) apply_frame(image, entry.frame);
        }
        image_ = image;
        seq = bump_image_seq_locked();
    }
    // These use the local image because the lock has been released and image_ may already have
    // changed.
    update([&](LiveState& s) { parse_names(image, s); });
    update([&](LiveState& s) { parse_params(image, s); });
    _live_preset_step(image, seq);
}

}  // namespace d73
