/*
 * Turns the settings record into RemoteSettings and back, judges whether those can be used, and
 * handles the cookie, Host and Origin text of remote requests. Reading is lenient and does not
 * check address or port ranges; settings_refusal does that as a separate step.
 */
#include "access/remote_settings.hpp"

#include <arpa/inet.h>

#include "access/access_state.hpp"
#include "protocol/text.hpp"

namespace d73::access {
namespace {

using ojson = nlohmann::ordered_json;

// Cookies last as long as browsers keep any (400 days); revoking ends one sooner.
constexpr long COOKIE_MAX_AGE_S = 400L * 24 * 60 * 60;

// inet_pton needs a terminated string, hence the copy. It takes only the four-part dotted form, so
// host names and IPv6 give none.
std::optional<in_addr> _ipv4(std::string_view text) {
    in_addr addr{};
    if (::inet_pton(AF_INET, std::string(text).c_str(), &addr) != 1) return std::nullopt;
    return addr;
}

}  // namespace

RemoteSettings remote_settings(const ojson& config) {
    RemoteSettings out;
    const auto it = config.find(REMOTE_ACCESS_KEY);
    if (it == config.end() || !it->is_object()) return out;
    // Each member is read on its own: one that is absent or of the wrong type keeps its default
    // without spoiling the others.
    if (const auto e = it->find("enabled"); e != it->end() && e->is_boolean())
        out.enabled = e->get<bool>();
    if (const auto a = it->find("address"); a != it->end() && a->is_string())
        out.address = a->get<std::string>();
    if (const auto p = it->find("port"); p != it->end() && p->is_number_integer())
        out.port = p->get<int>();
    return out;
}

ojson remote_settings_json(const RemoteSettings& settings) {
    return {{"enabled", settings.enabled}, {"address", settings.address}, {"port", settings.port}};
}

std::optional<std::string> settings_refusal(const RemoteSettings& settings) {
    const auto addr = _ipv4(settings.address);
    if (!addr) return "address: not an IPv4 address of this computer";
    // In host order the first octet sits in the top bits, so a shift by 28 leaves its upper half:
    // 224 to 239, the multicast range, all give 0xe.
    const std::uint32_t host = ntohl(addr->s_addr);
    if (host == 0 || host == 0xffffffffu || (host >> 28) == 0xe)
        return "address: one address of this computer, not " + settings.address;
    if (settings.port < 1 || settings.port > 65535) return "port: not 1 to 65535";
    return std::nullopt;
}

// For "a=1; b=2" and the name b, the first pass cuts off "a=1", the second trims " b=2" and
// returns "2". The first match wins, and a present but empty value gives an empty string rather
// than none.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto end = header.find(';');
        std::string_view part = trim_blanks(header.substr(0, end));
        // The header shrinks before any continue, so a part without an equals sign cannot stall
        // the loop.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        // Splitting at the first equals sign keeps later ones inside the value.
        const auto eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim_blanks(part.substr(0, eq)) == name)
            return std::string(trim_blanks(part.substr(eq + 1)));
    }
    return std::nullopt;
}

std::string device_cookie(std::string_view token) {
    return std::string(DEVICE_COOKIE) + "=" + std::string(token) +
           "; Path=/; Max-Age=" + std::to_string(COOKIE_MAX_AGE_S) +
           "; HttpOnly; Secure; SameSite=Strict";
}

bool remote_host_allowed(std::string_view host, const RemoteSettings& settings) {
    const std::string own = settings.address + ":" + std::to_string(settings.port);
    // Browsers leave the default HTTPS port out of Host and Origin, so the bare address also
    // matches on 443.
    return host == own || (settings.port == 443 && host == settings.address);
}

bool remote_origin_allowed(std::string_view origin, const RemoteSettings& settings) {
    constexpr std::string_view scheme = "https://";
    // An origin shorter than the scheme just compares unequal, so the later substr stays within
    // its length.
    if (origin.substr(0, scheme.size()) != scheme) return false;
    return remote_host_allowed(origin.substr(scheme.size()), settings);
}

}  // namespace d73::access
