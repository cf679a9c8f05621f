#pragma once
// The HTTP application's own listening socket and connection loop around the HTTP
// library's request handling. It listens with the system's largest backlog, so a burst of
// new connections is never dropped and retried a second later; it never shares its port
// with another program; keep-alive connections serve many requests; and a connection
// ends after any answer that left part of its request body unread, so those bytes are
// never taken for a request of their own.
//
// A few worker threads wait together on one epoll set: whichever wakes takes a new
// connection or a request that arrived, answers it and hands the connection back. A
// connection between requests holds no thread, so a burst of new connections needs no
// thread of its own each; and when every worker has been busy for a moment (a long request
// holds them), another one is started, so the next request never waits for a long one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <httplib.h>

#include "server/exchange.hpp"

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
    // Accepts connections and answers their requests on the workers until stop_serving().
    // False when nothing is bound.
    bool serve();
    // Ends serve(), wakes idle keep-alive connections and waits for the requests that run.
    void stop_serving();
    bool serving() const { return serving_.load(); }
    // Requested by stop_serving(): answers that wait for something to send (the live feed)
    // end on it.
    std::stop_token stop_token() const { return stop_source_.get_token(); }
    int port() const { return port_; }

  private:
    struct Connection;
    void _work(bool may_retire);
    void _accept_all();
    void _serve(const std::shared_ptr<Connection>& conn);
    void _release(const std::shared_ptr<Connection>& conn, bool keep);
    void _close_idle_locked(bool all);
    void _spawn_locked();
    void _keep_spare();
    static void _linger(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    int epoll_fd_ = -1;
    int wake_fd_ = -1;  // readable once stopping: wakes every worker
    std::atomic<bool> serving_{false};
    std::atomic<bool> stopping_{false};
    std::stop_source stop_source_;

    std::mutex mutex_;
    std::condition_variable idle_;
    // Open connections by their number in the epoll set, guarded by mutex_.
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    std::uint64_t next_id_ = 2;              // 0 and 1 are the listening socket and wake_fd_
    std::vector<std::thread> workers_;       // guarded by mutex_
    std::vector<std::thread::id> finished_;  // retired workers not yet joined, guarded by mutex_
    std::atomic<int> waiting_{0};            // workers waiting for an event
    std::atomic<std::uint64_t> returns_{0};  // times a worker came back for an event
    int running_ = 0;                        // workers alive, guarded by mutex_
    bool spare_wanted_ = false;              // no worker waited; guarded by mutex_
    std::condition_variable spare_cv_;       // wakes the thread that starts spares
    std::thread keeper_;
    std::chrono::steady_clock::time_point swept_;  // guarded by mutex_
    bool accepting_ = false;                       // guarded by mutex_
};

// The library's request as the routes read it, its body left to be read.
Request request_of(const httplib::Request& req, access::Listener listener);
// Writes an answer into the library's; a feed starts there and runs until stop.
void write_response(Response&& answer, httplib::Response& res, std::stop_token stop);

// For a handler: this connection ends once the answer is written (the request body was not
// read to its end).
void close_connection_after_answer();
// For a handler whose answer goes out piece by piece as things happen: every write is sent
// at once instead of being kept to go out with the next.
void send_writes_at_once();

}  // namespace d73::server
