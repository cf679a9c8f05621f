#pragma once
// The HTTP application's own listening socket and connection loop around the HTTP
// library's request handling. It listens with the system's largest backlog, so a burst of
// new connections is never dropped and retried a second later; it never shares its port
// with another program; keep-alive connections serve many requests; and a connection
// ends after any answer that left part of its request body unread, so those bytes are
// never taken for a request of their own.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>

namespace d73::server {

inline constexpr int KEEP_ALIVE_REQUESTS = 100000;
inline constexpr int KEEP_ALIVE_SECONDS = 5;
inline constexpr int LINGER_SECONDS = 2;

class HttpServer : public httplib::Server {
public:
    HttpServer();
    ~HttpServer() override;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1 on port (0: a free port the system picks) and listens. Returns the
    // port. Throws std::system_error; its code is EADDRINUSE when another program holds it.
    int bind_loopback(int port);
    // Accepts connections, each served on a thread of its own, until stop_serving().
    // False when nothing is bound.
    bool serve();
    // Ends serve(), wakes idle keep-alive connections and waits for the requests that run.
    void stop_serving();
    bool serving() const { return serving_.load(); }
    int port() const { return port_; }

private:
    void _serve_connection(int fd);
    void _track(int fd, bool add);
    static void _linger(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<int> connections_;   // open connection sockets, guarded by mutex_
    bool accepting_ = false;      // guarded by mutex_
};

// For a handler: this connection ends once the answer is written (the request body was not
// read to its end).
void close_connection_after_answer();

}  // namespace d73::server
