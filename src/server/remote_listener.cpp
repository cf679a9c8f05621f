#include "server/remote_listener.hpp"

#include <cerrno>
#include <cstring>

#include "access/certificate.hpp"
#include "common/log.hpp"
#include "server/app.hpp"

namespace d73::server {

RemoteListener::~RemoteListener() {
    stop();
}

void RemoteListener::_stop_locked() {
    if (!server_) return;
    // Answers that wait (the live feed) end first, so the workers can be joined.
    stop_->request_stop();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    stop_.reset();
    status_.listening = false;
}

void RemoteListener::stop() {
    std::lock_guard lock(mutex_);
    _stop_locked();
}

std::optional<std::string> RemoteListener::apply(const access::RemoteSettings& settings) {
    std::lock_guard lock(mutex_);
    const bool was = status_.listening;
    _stop_locked();
    status_.settings = settings;
    status_.error.clear();
    if (!settings.enabled) {
        if (was) log::info("Remote access off");
        return std::nullopt;
    }
    const std::string where = settings.address + ":" + std::to_string(settings.port);
    const auto fail = [&](std::string error) {
        status_.error = error;
        log::warning("Remote access: " + error);
        return std::optional<std::string>(std::move(error));
    };
    if (const auto refusal = access::settings_refusal(settings)) return fail(*refusal);
    access::Certificate cert;
    try {
        cert = access::ensure_certificate(ctx_.data_dir, settings.address);
        status_.fingerprint = access::certificate_fingerprint(cert.cert_pem);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    auto stop = std::make_unique<std::stop_source>();
    auto server = make_remote_app(ctx_, settings, cert, stop->get_token());
    if (!server) return fail("the HTTPS server could not be set up");
    errno = 0;
    if (!server->bind_to_port(settings.address.c_str(), settings.port)) {
        const int error = errno;
        return fail("cannot listen on " + where +
                    (error ? ": " + std::string(std::strerror(error)) : ""));
    }
    httplib::Server* running = server.get();
    thread_ = std::thread([running] { running->listen_after_bind(); });
    server_ = std::move(server);
    stop_ = std::move(stop);
    status_.listening = true;
    log::info("Remote access at https://" + where + ", certificate SHA-256 " + status_.fingerprint);
    return std::nullopt;
}

RemoteListener::Status RemoteListener::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

}  // namespace d73::server
