#pragma once
// What the session knows of the unit: the image of its parameter memory, the live preset
// decoded from it and the live state whose channel values are derived from that preset, the
// frames sent while a read of the unit is under way and the versions readers use to tell
// whether what they made of them still holds. One lock guards all of it.

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/unread.hpp"
#include "session/change_signal.hpp"
#include "session/live_state.hpp"
#include "session/state_image.hpp"

namespace d73 {

class SessionMirror {
  public:
    // ip of the live state starts as given.
    explicit SessionMirror(std::string ip);
    SessionMirror(const SessionMirror&) = delete;
    SessionMirror& operator=(const SessionMirror&) = delete;

    // A consistent copy; once the unit was read, its channel values are the live preset's.
    LiveState state() const;
    Meters meters() const;
    // Changes the live state's own members (not the channel values the live preset gives but
    // names); every change bumps the state version.
    template <class F>
    void update(F&& f) {
        std::lock_guard lock(mutex_);
        f(state_);
        state_version_.fetch_add(1);
        changes_.notify();
    }

    // What a command asked for a channel's gain or delay (device channel index 0-11), once
    // its frame went: shown while the image holds what the frame sent. std::out_of_range for
    // any other channel.
    enum class Asking { gain, delay };
    void ask(long long channel, Asking what, double value);

    // None until the first decode. A sent frame changes the image at once; the live preset
    // is decoded from it when next asked for.
    std::optional<LivePreset> live_preset() const;
    std::uint64_t state_version() const { return state_version_.load(); }
    std::uint64_t live_version() const { return live_version_.load(); }
    // Told of every bump of either version.
    const ChangeSignal& changes() const { return changes_; }
    StateImage image() const;
    std::vector<int> last_missed() const;
    void set_last_missed(std::vector<int> missed);
    // State blocks that no read has brought since the last handshake: the image holds zeros
    // or older values there, not the unit's.
    std::vector<int> unread() const;
    // The bits of the image that hold the unit's values (read, or sent to it since).
    KnownBits known() const;
    // The bits the last reads brought from the unit, frames sent since left out: what a
    // check of the sent values against the unit can rest on.
    KnownBits read_back() const;
    // The name of the unit's working preset as last sent; empty until one was, and again
    // after a recall replaced the working preset.
    std::string working_name() const;

    // A frame that went out, applied to the image the way the unit applies it; a preset name
    // becomes the working name.
    void apply_sent(ByteView frame);

    // A read of the unit that no frame can have overtaken (the handshake sends none).
    static constexpr std::uint64_t NOTHING_SENT = std::numeric_limits<std::uint64_t>::max();
    // How a read of the unit changes what is known: a handshake's starts afresh with the
    // blocks it got; a later read adds the blocks it got to what was known.
    enum class Read { fresh, more };
    // Stores an image read from the unit, with the frames sent since `since` laid over it,
    // then decodes the channel names, the channel parameters and the live preset from it.
    // `got` are the blocks the read brought; the image's other blocks are known only as far
    // as they were.
    void store_read(StateImage image, std::uint64_t since, Read read, const std::vector<int>& got);

    // While a read of the unit is under way, the frames that changed the image are kept, so
    // that the image the read stores loses none of them.
    class ReadWindow {
      public:
        explicit ReadWindow(SessionMirror& mirror);
        ~ReadWindow();
        ReadWindow(const ReadWindow&) = delete;
        ReadWindow& operator=(const ReadWindow&) = delete;
        std::uint64_t since() const { return since_; }
        const StateImage& image() const { return image_; }  // the image when it opened

      private:
        SessionMirror& mirror_;
        std::uint64_t since_;
        StateImage image_;
    };

  private:
    struct JournalEntry {
        std::uint64_t seq;
        Bytes frame;
    };
    std::uint64_t bump_image_seq_locked();
    // The unread paths of known_ into the live state, after known_ changed.
    void unread_changed_locked();
    // The live preset of the image as it stands, decoded when the image moved since; only
    // once a read stored an image.
    const LivePreset& live_locked() const;

    mutable std::mutex mutex_;
    LiveState state_;  // channel values: the defaults, until a read
    AskedValues asked_{};
    StateImage image_{};
    std::uint64_t image_seq_ = 0;  // bumped by every change of image_
    std::vector<JournalEntry> journal_;
    int journal_readers_ = 0;
    mutable std::optional<LivePreset> live_preset_;
    mutable std::uint64_t live_seq_ = 0;  // the image live_preset_ was decoded from
    std::vector<int> last_missed_;        // of the last completed refresh
    KnownBits known_ = all_known();       // nothing is unknown before the first read
    KnownBits read_ = all_known();
    std::string working_name_;
    std::atomic<std::uint64_t> state_version_{0};
    std::atomic<std::uint64_t> live_version_{0};
    ChangeSignal changes_;
};

}  // namespace d73
