#pragma once
// One request and its answer as the routes see them, apart from any HTTP library: the
// transport fills a Request from what it read and writes the Response out.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/verdict.hpp"

namespace d73::server {

class Unit;
struct AppContext;

// Header names compare without regard to case, as HTTP has them.
struct HeaderNameLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;

struct Request {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;  // decoded, in the library's order
    Headers headers;                                // only those the server reads
    std::string body;
    int local_port = 0;  // of the listener it came to, for the Host check
    access::Listener listener = access::Listener::loopback;

    // The first value of a header, empty when it is absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const { return headers.contains(name); }
};

// The headers a Request keeps; any other the transport leaves out.
inline constexpr std::string_view READ_HEADERS[] = {
    "Host",   "Origin",       "Content-Type", "Content-Length", "Transfer-Encoding",
    "Cookie", "X-D73-Source", "X-D73-Tab",
};

// The live feed runs on the transport, which writes its events as they come: the answer
// only says whose feed it is.
struct FeedStart {
    AppContext* ctx = nullptr;
    AppContext* base = nullptr;
    std::shared_ptr<Unit> unit;
    std::function<bool()> allowed;  // empty: never revoked
};

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    // A kept answer (the polled routes'), sent as it is instead of body.
    std::shared_ptr<const std::string> kept;
    std::vector<std::pair<std::string, std::string>> headers;
    // Part of the request's body stays unread: the connection ends after this answer.
    bool close = false;
    std::optional<FeedStart> feed;

    std::string_view content() const { return kept ? std::string_view(*kept) : body; }
    // The first value of a header set, empty when none is.
    std::string header(std::string_view name) const;
};

}  // namespace d73::server
