/*
 * Runs captured and made-up ifconfig output through the parser and compares the name and address
 * pairs with the expected list, order included. The parser carries the name from a heading line
 * over to the address lines below it, which is why one name can appear twice. A table then tries
 * the separate check for dotted IPv4 text.
 */
#include <gtest/gtest.h>

#include "server/interfaces.hpp"

namespace d73::server {
namespace {

// Captured from a Linux host with a bridge and a VLAN (net-tools 2.10).
constexpr const char* LINUX = R"(br-1a2b3c: flags=4099<UP,BROADCAST,MULTICAST>  mtu 1500
        inet 172.18.0.1  netmask 255.255.0.0  broadcast 172.18.255.255
        ether 02:42:6c:1d:aa:01  txqueuelen 0  (Ethernet)

eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500
        inet 192.168.1.20  netmask 255.255.255.0  broadcast 192.168.1.255
        inet6 fe80::a00:27ff:fe4e:66a1  prefixlen 64  scopeid 0x20<link>
        ether 08:00:27:4e:66:a1  txqueuelen 1000  (Ethernet)

eth0.100: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500
        inet 10.0.100.5  netmask 255.255.255.0  broadcast 10.0.100.255

lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536
        inet 127.0.0.1  netmask 255.0.0.0
        inet6 ::1  prefixlen 128  scopeid 0x10<host>
)";

// Captured from macOS 14 (tab-indented address lines, two addresses on en0).
constexpr const char* MACOS =
    "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384\n"
    "\toptions=1203<RXCSUM,TXCSUM,TXSTATUS,SW_TIMESTAMP>\n"
    "\tinet 127.0.0.1 netmask 0xff000000\n"
    "\tinet6 ::1 prefixlen 128 \n"
    "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
    "\tether 3c:22:fb:01:02:03\n"
    "\tinet6 fe80::1c2b:aa:bb:cc%en0 prefixlen 64 secured scopeid 0xb \n"
    "\tinet 192.168.1.20 netmask 0xffffff00 broadcast 192.168.1.255\n"
    "\tinet 10.0.1.7 netmask 0xffffff00 broadcast 10.0.1.255\n"
    "\tstatus: active\n"
    "utun3: flags=8051<UP,POINTOPOINT,RUNNING,MULTICAST> mtu 1380\n"
    "\tinet6 fe80::ce81:b1c:bd2c:69e%utun3 prefixlen 64 scopeid 0x11 \n";

TEST(ServerInterfaces, LinuxOutputKeepsBridgeAndVlanNames) {
    // The name runs up to the colon, so the dash and the dot stay in it. Neither lo nor the inet6
    // lines add an entry.
    const std::vector<InterfaceEntry> want = {
        {"br-1a2b3c", "172.18.0.1"}, {"eth0", "192.168.1.20"}, {"eth0.100", "10.0.100.5"}};
    EXPECT_EQ(parse_ifconfig(LINUX), want);
}

TEST(ServerInterfaces, MacOutputListsEveryIpv4Address) {
    // en0 yields one entry for each inet line, in the order of the output. utun3 has only an inet6
    // address and so no entry.
    const std::vector<InterfaceEntry> want = {{"en0", "192.168.1.20"}, {"en0", "10.0.1.7"}};
    EXPECT_EQ(parse_ifconfig(MACOS), want);
}

TEST(ServerInterfaces, EdgeLines) {
    // An address before any name line, the old "inet addr:" form and a bare "inet" are skipped;
    // a CRLF line end is tolerated; what follows the address is ignored.
    const char* text =
        "        inet 10.9.9.9  netmask 255.0.0.0\r\n"
        "wlan0: flags=4163<UP>\r\n"
        "        inet addr:10.1.1.1  Bcast:10.1.1.255\r\n"
        "        inet 10.2.2.2/24 scope global\r\n"
        "        inet  10.3.3.3\r\n"
        "        inet 127.5.5.5\r\n";
    const std::vector<InterfaceEntry> want = {{"wlan0", "10.2.2.2"}};
    EXPECT_EQ(parse_ifconfig(text), want);
    EXPECT_TRUE(parse_ifconfig("").empty());
}

TEST(ServerInterfaces, AddressValidation) {
    // Exactly four parts of digits from 0 to 255 are needed; leading zeros are allowed, so 010
    // passes. The last row has a part too large for a 64-bit integer, which must be refused rather
    // than wrap round or throw.
    const struct {
        const char* text;
        bool ok;
    } rows[] = {
        {"10.0.1.101", true},      {"0.0.0.0", true},
        {"255.255.255.255", true}, {"010.000.001.101", true},
        {"256.0.0.1", false},      {"1.2.3", false},
        {"1.2.3.4.5", false},      {"1..3.4", false},
        {"1.2.3.", false},         {"+1.2.3.4", false},
        {"1.2.3.-4", false},       {"1.2. 3.4", false},
        {"a.b.c.d", false},        {"", false},
        {"1.2.3.4 ", false},       {"99999999999999999999.1.1.1", false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_valid_ipv4(r.text), r.ok) << r.text;
}

}  // namespace
}  // namespace d73::server
