#pragma once
// The one listener beyond loopback, when the settings ask for it: HTTPS only, with the
// certificate kept in the data folder, serving the same routes behind the access gate.
// It starts, moves and stops while the program runs.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include <httplib.h>

#include "access/remote_settings.hpp"

namespace d73::server {

struct AppContext;

class RemoteListener {
  public:
    explicit RemoteListener(AppContext& ctx) : ctx_(ctx) {}
    ~RemoteListener();
    RemoteListener(const RemoteListener&) = delete;
    RemoteListener& operator=(const RemoteListener&) = delete;

    // Listens as the settings say (nothing when they are off), in place of what runs.
    // Answers why it cannot; a listener that ran then runs on as it was.
    std::optional<std::string> apply(const access::RemoteSettings& settings);
    void stop();

    struct Status {
        access::RemoteSettings settings;
        bool listening = false;
        std::string error;        // why it is not listening though asked to
        std::string fingerprint;  // of the certificate, once one was made
    };
    Status status() const;

  private:
    void _stop_locked();

    AppContext& ctx_;
    mutable std::mutex mutex_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<std::stop_source> stop_;
    std::thread thread_;
    Status status_;
};

}  // namespace d73::server
