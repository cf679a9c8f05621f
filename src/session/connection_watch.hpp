#pragma once
// What the connection is doing, in words the page can show: connecting (with the
// handshake's progress), connected, not reachable, reachable but not answering, or taken
// away again and again right after each handshake (another controller may hold the unit).

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "session/timing.hpp"

namespace d73 {

enum class LinkPhase { connecting, connected, unreachable, not_answering, elsewhere };

// The code /api/connection gives ("not_answering") and the words of the page's status line
// for the same phase ("not answering").
const char* phase_name(LinkPhase phase);
const char* phase_words(LinkPhase phase);

struct ConnectionStatus {
    LinkPhase phase = LinkPhase::connecting;
    int done = 0;                     // requests of the current or last handshake answered
    int total = 0;                    // of that many
    std::string error;                // the text of the last failure, empty when none
    std::vector<int> unread_blocks;   // state blocks no read has brought yet (the session fills it)
    std::vector<std::string> unread;  // the places of the page's shape whose values rest on them
};

// How a handshake ended.
enum class HandshakeEnd {
    done,
    unreachable,  // no connection: refused, timed out, no route
    silent,       // connected, but the unit answered none of the state requests
    lost,         // the connection failed or closed while the handshake ran
};

class ConnectionWatch {
  public:
    using Clock = std::chrono::steady_clock;
    ConnectionWatch(Seconds elsewhere_window, int elsewhere_losses);

    void opened(int total);  // a handshake's connection is open
    void heard();            // the unit sent something during this handshake
    void progress(int done, int total);
    void ended(HandshakeEnd end, const std::string& error, Clock::time_point now);
    // A connected session lost its connection (keep-alive failed, the unit closed it).
    void dropped(Clock::time_point now);

    ConnectionStatus status() const;

  private:
    enum class Settled { none, connected, unreachable, silent, lost };

    const Seconds window_;
    const int losses_needed_;
    mutable std::mutex mutex_;
    Settled settled_ = Settled::none;
    bool running_ = false;  // a handshake's connection is open
    bool heard_ = false;
    int done_ = 0;
    int total_;
    int losses_ = 0;  // connections lost in a row during or soon after a handshake
    Clock::time_point connected_at_{};
    std::string error_;
};

}  // namespace d73
