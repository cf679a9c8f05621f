#pragma once
// Requests written to the server's socket as bytes, for what a client library would not send.

#include <cstddef>
#include <string>

namespace d73::test {

// Sends request on one new connection and returns everything the server answers until it
// closes the connection (or 10 s pass without a byte); "no connection" when none is made.
std::string raw_exchange(int port, const std::string& request);

// How many answers ("HTTP/1.1 " status lines) text holds.
std::size_t answers_in(const std::string& text);

}  // namespace d73::test
