#pragma once
// Show control over OSC: every setting of every unit in the list, by the same routes and
// checks as the JSON API; asking (a message without a value) answers the sender; a
// subscription sends every change from any source, and the meters, until it runs out.
// UDP on the loopback interface only.

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "osc/message.hpp"
#include "server/app.hpp"
#include "session/frame_changes.hpp"
#include "session/timing.hpp"
#include "session/unit_event.hpp"

namespace d73::osc {

inline constexpr int OSC_PORT_DEFAULT = 9000;
// Meter messages a second a subscriber may ask for.
inline constexpr double METER_RATE_MOST = 50.0;
inline constexpr std::size_t SUBSCRIBERS_MOST = 32;

class OscServer {
  public:
    // Listens on 127.0.0.1 at `port` (0: a free one); throws std::system_error when it
    // cannot. The context (its unit list, events and background tasks) must outlive it.
    OscServer(server::AppContext& base, int port, Timing timing = Timing::real());
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    int port() const { return port_; }
    std::size_t subscribers() const;

  private:
    struct Subscriber {
        sockaddr_in to{};
        std::chrono::steady_clock::time_point expires;
        double rate = 0;  // meter messages a second; 0: none
        std::chrono::steady_clock::time_point next_meters;
    };
    struct Target;

    void receive_loop();
    void tick_loop();
    void handle(const Message& message, const sockaddr_in& from);
    void handle_rig(const Message& message, const sockaddr_in& from, const std::string& sender);
    void handle_unit(const Message& message, const sockaddr_in& from, const std::string& sender);
    void handle_scene(const Message& message, const sockaddr_in& from, const std::string& sender,
                      const Target& unit, const std::string& what);
    void subscribe(const Message& message, const sockaddr_in& from, const std::string& sender);
    void send(const sockaddr_in& to, const Message& message) const;
    void error(const sockaddr_in& to, const std::string& path, const std::string& text) const;
    void on_event(const UnitEvent& event);
    void to_subscribers(const std::vector<Message>& messages);
    // The unit `text` names (its number, address or name), or why none.
    std::variant<Target, std::string> target(const std::string& text);
    std::string number_of(const std::string& host) const;

    server::AppContext& base_;
    const Timing timing_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};  // a byte on it ends the receive loop
    int port_ = 0;
    int taker_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Subscriber> subscribers_;  // by sender, guarded by mutex_
    ChangeReader reader_;                            // the bus's thread only
    bool stopping_ = false;                          // guarded by mutex_
    std::thread receiver_;
    std::thread ticker_;
};

}  // namespace d73::osc
