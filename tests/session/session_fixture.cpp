/*
 * Helpers for session tests on loopback: a port that refuses connections, a reader of hex text,
 * and the list of frames the emulator received.
 */
#include "session_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace d73::test {

int unused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
    // then reads back which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound but never listening: connects are refused
    return ntohs(addr.sin_port);
}

}  // namespace d73::test

#include <cctype>

#include "sim_fixture.hpp"

namespace d73::test {

Bytes hex_bytes(std::string_view text) {
    Bytes out;
    // Holds the high digit until its partner comes, with -1 for none waiting: "1" then "0" gives 1
    // * 16 + 0 = 16. White space may fall anywhere, even inside a pair.
    int nibble = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int v =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

std::vector<Bytes> received(const sim::SimServer& sim, bool skip_keepalives) {
    std::vector<Bytes> out;
    // A frame is left out only if it equals the keep-alive packet byte for byte.
    const Bytes keepalive = build_packet(0x40);
    for (const auto& f : sim.frames()) {
        if (skip_keepalives && f.bytes == keepalive) continue;
        out.push_back(f.bytes);
    }
    return out;
}

}  // namespace d73::test
