// The session's safety net: what was sent is remembered, read back and compared, and the
// observer of completed handshakes is told.

#include <vector>

#include "common/log.hpp"
#include "protocol/command_codes.hpp"
#include "session/dsp_connection.hpp"
#include "session/refresh.hpp"

namespace d73 {

void DSPConnection::on_handshake(std::function<void(const std::string& host)> observer) {
    std::lock_guard lock(observer_mutex_);
    on_handshake_ = std::move(observer);
}

// Runs once a handshake is complete. The connected event goes out before the unread one, and the
// observer is told even when some blocks are missing; after_read tells it again once a later read
// fills the last gap.
void DSPConnection::after_handshake(const std::string& host) {
    // A new connection: the unit holds whatever it holds, nothing sent before is expected.
    edit_check_.forget();
    expected_.clear();
    note_link(EventKind::connected);
    if (const auto unread = mirror_.unread(); !unread.empty()) {
        std::string blocks;
        // Blocks 3 and 7 give the detail "blocks 3 7".
        for (int b : unread) blocks += (blocks.empty() ? "" : " ") + std::to_string(b);
        note_link(EventKind::unread, "blocks " + blocks);
    }
    tell_observer(host);
}

// had_unread must be taken before the read: only the step from some blocks missing to none tells
// the observer, not each complete read.
void DSPConnection::after_read(bool had_unread) {
    if (had_unread && mirror_.unread().empty()) tell_observer(address_->host());
}

void DSPConnection::tell_observer(const std::string& host) {
    std::function<void(const std::string&)> observer;
    {
        // The observer is copied under the lock and called outside it, so it may replace itself
        // through on_handshake without deadlock. Through after_read it still runs with read_mutex_
        // held by verify or check_blocks.
        std::lock_guard lock(observer_mutex_);
        observer = on_handshake_;
    }
    if (!observer) return;
    try {
        observer(host);
    } catch (const std::exception& e) {
        log::warning(std::string("After the handshake: ") + e.what());
    }
}

void DSPConnection::record_sent(ByteView frame) {
    // A keep-alive sets nothing; each unit sends four a second.
    if (frame.size() > cmd::COMMAND_AT && frame[cmd::COMMAND_AT] == cmd::KEEPALIVE) return;
    std::set<int> blocks;
    {
        // One lock covers the expected values and the image, so compare_expected can't see a frame
        // in one and not in the other. The image is copied before apply_sent changes it, because
        // both the record and the event need the state the frame was applied to.
        std::lock_guard lock(sent_mutex_);
        const StateImage before = mirror_.image();
        blocks = expected_.record(frame, before);
        mirror_.apply_sent(frame);
        // Under the lock, so the events of frames from two threads keep the order they
        // reached the image in.
        note_sent(frame, before);
    }
    edit_check_.note(blocks);
}

// Compares the image with what was sent, over all blocks when blocks is null. Otherwise the sent
// marks outside the given blocks are cleared in the snapshot alone, so the stored expectations
// stay whole.
std::vector<Difference> DSPConnection::compare_expected(const std::set<int>* blocks) {
    StateImage unit;
    ExpectedValues::Snapshot expected;
    {
        std::lock_guard lock(sent_mutex_);
        unit = mirror_.image();
        expected = expected_.snapshot(expected_.seq());
    }
    if (blocks) {
        for (std::size_t k = 0; k < expected.sent.size(); ++k)
            if (!blocks->count(static_cast<int>(k / STATE_BLOCK_LEN))) expected.sent[k] = 0;
    }
    // A block the read did not bring holds what was sent, not what the unit took.
    return known_differences(expected_differences(unit, expected.values, expected.sent),
                             mirror_.read_back(), all_known());
}

// Gives nullopt when the refresh failed, which is not the same as an empty result: that means the
// read succeeded and no known difference was found. Only after a successful refresh is the list
// handed over, even if empty.
std::optional<std::vector<Difference>> DSPConnection::verify() {
    std::lock_guard reading(read_mutex_);
    const bool had_unread = !mirror_.unread().empty();
    if (!refresh_image(link_, mirror_, timing_)) return std::nullopt;
    after_read(had_unread);
    auto found = compare_expected(nullptr);
    expected_.list(found);
    if (!found.empty())
        log::warning("Verify: the unit differs from what was sent in " +
                     std::to_string(found.size()) + " parameter(s)");
    return found;
}

// The narrow form of verify, for blocks touched by edits. It does nothing while disconnected, and
// it turns standard exceptions into a log line instead of passing them to the caller.
void DSPConnection::check_blocks(const std::set<int>& blocks) {
    try {
        std::lock_guard reading(read_mutex_);
        if (!link_.connected()) return;
        const bool had_unread = !mirror_.unread().empty();
        read_blocks(link_, mirror_, timing_, std::vector<int>(blocks.begin(), blocks.end()));
        after_read(had_unread);
        auto found = compare_expected(&blocks);
        // Unlike in verify, an empty result isn't handed to the list: it speaks only for these
        // blocks.
        if (found.empty()) return;
        expected_.list(found);
        log::warning("Check after edits: the unit differs from what was sent in " +
                     std::to_string(found.size()) + " parameter(s)");
    } catch (const std::exception& e) {
        log::warning(std::string("Check after edits failed: ") + e.what());
    }
}

std::vector<Difference> DSPConnection::verify_listed() const {
    return expected_.listed();
}

std::size_t DSPConnection::dismiss_verify(const std::optional<std::string>& what) {
    return expected_.dismiss(what);
}

// Counts the frames that send accepted; one refused frame does not stop the rest.
int DSPConnection::resend_listed() {
    int sent = 0;
    for (const auto& frame : expected_.frames_for_listed())
        if (send(ByteView(frame.data(), frame.size()))) ++sent;
    return sent;
}

void DSPConnection::set_check_after_edits(bool on) {
    edit_check_.enable(on);
}
bool DSPConnection::check_after_edits() const {
    return edit_check_.enabled();
}

}  // namespace d73
