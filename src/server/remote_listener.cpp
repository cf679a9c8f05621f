/*
 * Runs one HTTPS server on a thread of its own and swaps it when the settings change. apply()
 * prepares the certificate, the server and its bound port while the old listener still runs, and
 * only then ends the old one and starts the new. Both stop() and apply() end a listener through
 * _stop_locked(), and one mutex covers the server, its thread and the status that status() copies
 * out.
 */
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

// The caller holds mutex_. It is not recursive, so apply() must call this and not stop(). With no
// server it returns at once, which makes a second stop harmless.
void RemoteListener::_stop_locked() {
    if (!server_) return;
    // Answers that wait (the live feed) end first, so the workers can be joined.
    stop_->request_stop();
    server_->stop();
    // The thread runs inside the server object, so it is joined before the server is destroyed.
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
    if (!settings.enabled) {
        const bool was = status_.listening;
        _stop_locked();
        status_.settings = settings;
        status_.error.clear();
        if (was) log::info("Remote access off");
        return std::nullopt;
    }
    const auto same = [](const access::RemoteSettings& a, const access::RemoteSettings& b) {
        return a.address == b.address && a.port == b.port;
    };
    // Devices keep their connections when nothing changes.
    if (status_.listening && same(settings, status_.settings)) return std::nullopt;
    const std::string where = settings.address + ":" + std::to_string(settings.port);
    // A listener that runs keeps running when the new one cannot start: a mistyped address
    // never cuts the devices off.
    const auto fail = [&](std::string error) {
        // The error is recorded only when nothing listens. Otherwise the status goes on describing
        // the listener that still runs.
        if (!status_.listening) {
            status_.settings = settings;
            status_.error = error;
        }
        log::warning("Remote access: " + error);
        return std::optional<std::string>(std::move(error));
    };
    if (const auto refusal = access::settings_refusal(settings)) return fail(*refusal);
    access::Certificate cert;
    std::string fingerprint;
    try {
        cert = access::ensure_certificate(ctx_.data_dir, settings.address);
        fingerprint = access::certificate_fingerprint(cert.cert_pem);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    auto stop = std::make_unique<std::stop_source>();
    auto server = make_remote_app(ctx_, settings, cert, stop->get_token());
    if (!server) return fail("the HTTPS server could not be set up");
    // Bound beside the old one: they differ in address or port, so both can be.
    errno = 0;
    if (!server->bind_to_port(settings.address.c_str(), settings.port)) {
        const int error = errno;
        return fail("cannot listen on " + where +
                    (error ? ": " + std::string(std::strerror(error)) : ""));
    }
    _stop_locked();
    // The thread gets the plain pointer because the owner moves into server_ just after. Moving a
    // unique_ptr leaves the object where it is.
    httplib::Server* running = server.get();
    thread_ = std::thread([running] { running->listen_after_bind(); });
    server_ = std::move(server);
    stop_ = std::move(stop);
    status_.settings = settings;
    status_.error.clear();
    status_.fingerprint = std::move(fingerprint);
    status_.listening = true;
    log::info("Remote access at https://" + where + ", certificate SHA-256 " + status_.fingerprint);
    return std::nullopt;
}

RemoteListener::Status RemoteListener::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

}  // namespace d73::server
