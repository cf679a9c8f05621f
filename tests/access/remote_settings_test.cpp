/*
 * Checks the functions behind remote access that need no network: reading the settings from JSON,
 * refusing an address or port, picking out the device cookie, and matching the Host and Origin
 * headers. Each test passes values in and looks at the answer, with no state shared between them.
 */
#include <gtest/gtest.h>

#include "access/remote_settings.hpp"

namespace d73::access {
namespace {

using ojson = nlohmann::ordered_json;

// Only a JSON true switches remote access on. A string where the object belongs, or "true" in
// quotes, leaves it off and does not throw.
TEST(RemoteSettings, OffUnlessTheSettingsFileSaysOn) {
    EXPECT_FALSE(remote_settings(ojson::object()).enabled);
    EXPECT_FALSE(remote_settings({{"remote_access", "yes"}}).enabled);
    EXPECT_FALSE(remote_settings({{"remote_access", {{"enabled", "true"}}}}).enabled);
    const auto on = remote_settings(
        {{"unit_ip", "127.0.0.1"},
         {"remote_access", {{"enabled", true}, {"address", "192.168.1.20"}, {"port", 9443}}}});
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.address, "192.168.1.20");
    EXPECT_EQ(on.port, 9443);
    // What remote_settings_json() writes must read back the same, so it is passed through once
    // more here.
    EXPECT_EQ(remote_settings({{"remote_access", remote_settings_json(on)}}).port, 9443);
    EXPECT_EQ(remote_settings({{"remote_access", {{"enabled", true}}}}).port, REMOTE_PORT_DEFAULT);
}

// The address must be one a single computer can hold, so the wildcard, broadcast and multicast
// addresses are refused, as are host names and three-part numbers. Ports run from 1 to 65535, both
// ends included.
TEST(RemoteSettings, OneAddressOfThisComputerAndAPort) {
    const struct {
        const char* address;
        int port;
        bool ok;
    } cases[] = {
        {"192.168.1.20", 8443, true},
        {"10.0.0.1", 1, true},
        {"127.0.0.2", 65535, true},
        {"0.0.0.0", 8443, false},
        {"255.255.255.255", 8443, false},
        {"224.0.0.1", 8443, false},
        {"192.168.1", 8443, false},
        {"host.local", 8443, false},
        {"", 8443, false},
        {"192.168.1.20", 0, false},
        {"192.168.1.20", 65536, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!settings_refusal({true, c.address, c.port}), c.ok) << c.address << ":" << c.port;
}

// The name must match whole, neither as the end nor as the start of a longer one, and blanks
// around name and value are dropped. A cookie without a value differs from no cookie: the first
// gives an empty string, the second nullopt.
TEST(RemoteSettings, TheCookieHeaderIsReadForItsOneCookie) {
    const struct {
        const char* header;
        std::optional<std::string> value;
    } cases[] = {
        {"d73_device=abc", "abc"},
        {"theme=dark; d73_device=abc; other=1", "abc"},
        {"theme=dark;d73_device = abc ", "abc"},
        {"xd73_device=abc", std::nullopt},
        {"d73_devicex=abc", std::nullopt},
        {"", std::nullopt},
        {"d73_device", std::nullopt},
        {"d73_device=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cookie_value(c.header, "d73_device"), c.value) << c.header;
    const std::string cookie = device_cookie("abc");
    EXPECT_EQ(cookie.rfind("d73_device=abc;", 0), 0u);
    for (const char* attribute : {"; HttpOnly", "; Secure", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute;
}

// Browsers leave the default HTTPS port out of Host and Origin, so the bare address is right on
// 443 and wrong on 8443.
TEST(RemoteSettings, HostAndOriginNameTheListenersOwnAddress) {
    const RemoteSettings s{true, "192.168.1.20", 8443};
    const RemoteSettings on443{true, "192.168.1.20", 443};
    EXPECT_TRUE(remote_host_allowed("192.168.1.20:8443", s));
    EXPECT_FALSE(remote_host_allowed("192.168.1.20", s));
    EXPECT_FALSE(remote_host_allowed("192.168.1.21:8443", s));
    EXPECT_FALSE(remote_host_allowed("localhost:8443", s));
    EXPECT_FALSE(remote_host_allowed("evil.example:8443", s));
    EXPECT_TRUE(remote_host_allowed("192.168.1.20", on443));
    EXPECT_TRUE(remote_origin_allowed("https://192.168.1.20:8443", s));
    EXPECT_FALSE(remote_origin_allowed("http://192.168.1.20:8443", s));
    // An Origin header has no path, so even a closing slash makes it a different text. "null" is
    // what browsers send for a page with no origin of its own.
    EXPECT_FALSE(remote_origin_allowed("https://192.168.1.20:8443/", s));
    EXPECT_FALSE(remote_origin_allowed("null", s));
    EXPECT_TRUE(remote_origin_allowed("https://192.168.1.20", on443));
}

}  // namespace
}  // namespace d73::access
