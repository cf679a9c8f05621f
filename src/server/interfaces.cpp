/*
 * Runs ifconfig through the shell, gathers its whole output and turns the text into name and
 * address pairs. The parser works on text alone and carries one piece of state from line to line:
 * the name from the last unindented line, which it pairs with the indented address lines below it.
 * Trouble with the command ends in a log line, not an exception, and whatever text did arrive is
 * still parsed.
 */
#include "server/interfaces.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/wait.h>

#include "common/ipv4.hpp"
#include "common/log.hpp"

namespace d73::server {
namespace {

bool _is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool _is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A dotted quad of digit runs at the start of s; its length, or 0.
std::size_t _dotted_quad(std::string_view s) {
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= s.size() || s[i] != '.') return 0;
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && _is_digit(s[i])) ++i;
        if (i == start) return 0;
    }
    return i;
}

}  // namespace

std::vector<InterfaceEntry> parse_ifconfig(std::string_view output) {
    std::vector<InterfaceEntry> entries;
    std::string current;
    bool have_name = false;
    while (!output.empty()) {
        const auto nl = output.find('\n');
        std::string_view line = output.substr(0, nl);
        // Without a newline nl is npos, and npos + 1 wraps to 0: the same last line would then be
        // read forever, so that case empties the view instead.
        output = nl == std::string_view::npos ? std::string_view{} : output.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;

        if (!_is_blank(line.front())) {
            // The first word names the interface; names may hold '-' or '.' (bridges, VLANs).
            std::size_t end = 0;
            while (end < line.size() && !_is_blank(line[end])) ++end;
            std::string_view word = line.substr(0, end);
            // "en0:" becomes "en0". A single colon is taken off, so an inner one stays, and a word
            // that is just ":" is kept so the name is never empty.
            if (word.size() > 1 && word.back() == ':') word.remove_suffix(1);
            current = std::string(word);
            have_name = true;
            continue;
        }

        std::size_t i = 0;
        while (i < line.size() && _is_blank(line[i])) ++i;
        std::string_view rest = line.substr(i);
        constexpr std::string_view inet = "inet ";
        // The space at the end of the prefix keeps "inet6 " lines out.
        if (rest.substr(0, inet.size()) != inet) continue;
        rest.remove_prefix(inet.size());
        const std::size_t len = _dotted_quad(rest);
        // An address that comes before any interface name has nothing to belong to and is dropped.
        if (len == 0 || !have_name) continue;
        const std::string_view address = rest.substr(0, len);
        if (address.substr(0, 4) == "127.") continue;
        // An interface with several addresses gives one entry for each, all under the same name.
        entries.push_back({current, std::string(address)});
    }
    return entries;
}

std::vector<InterfaceEntry> get_network_interfaces() {
    // The system folders are added because ifconfig lives in sbin, which a user's PATH
    // may not hold.
    FILE* pipe = ::popen("PATH=\"$PATH:/usr/sbin:/sbin\" exec ifconfig 2>/dev/null", "r");
    if (!pipe) {
        log::warning(std::string("Could not read interfaces: ") + std::strerror(errno));
        return {};
    }
    std::string output;
    std::array<char, 4096> chunk{};
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), n);
    // Has to be asked before pclose, which ends the stream.
    const bool read_failed = std::ferror(pipe) != 0;
    const int status = ::pclose(pipe);
    if (read_failed) {
        log::warning("Could not read interfaces: read error");
    } else if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127 && output.empty()) {
        log::warning("Could not read interfaces: ifconfig: command not found");
    }
    return parse_ifconfig(output);
}

nlohmann::ordered_json to_json(const std::vector<InterfaceEntry>& entries) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& e : entries) list.push_back({{"name", e.name}, {"ip", e.ip}});
    return list;
}

bool is_valid_ipv4(std::string_view text) {
    return canonical_ipv4(text).has_value();
}

}  // namespace d73::server
