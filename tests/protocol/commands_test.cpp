/*
 * Compares command frames and name fields with expected bytes written as hex. In the frame tables
 * a row holds a call that runs inside the loop, under a trace with the row's label, and the result
 * is compared whole or, through _data, by its payload alone. The tests sort arguments into three
 * groups: those that encode as given, those masked or clamped into their field, and those refused
 * with ProtocolError so that no frame exists. Moving a value between groups changes what callers
 * may pass.
 */
#include "protocol/commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "hex_bytes.hpp"

namespace d73::frames {
namespace {

using test::from_hex;
using ::testing::HasSubstr;

// The call is stored rather than its result, so an exception from a builder surfaces in the loop,
// under the row's trace, and not while the table is being built.
struct FrameCase {
    const char* what;
    std::function<Bytes()> build;
    // Hex text for from_hex: the complete frame in WorkedFrames and RangeEdgesStillFrame, but only
    // the DATA bytes in MaskedAndClampedFields.
    const char* frame;
};

// A frame opens with 10 02 00 01, then come a length, the command, its data, 10 03 and a checksum.
// The length counts command and data: in the first row 04 covers 34 00 DC 00. The checksum is the
// XOR of length, command and data: 04 ^ 34 ^ 00 ^ DC ^ 00 = EC. A new row needs both worked out,
// since the whole frame is compared.
TEST(CommandFrames, WorkedFrames) {
    // Two-byte fields go low byte first: -6 dB is raw 220, sent as DC 00. Times are sent as
    // milliseconds less one, so the gate's 10, 100 and 50 become 09, 63 and 31. Matrix outputs
    // count from 0 for the caller but travel as device channels, so output 0 appears as 04.
    const FrameCase cases[] = {
        {"gain ch0 -6", [] { return set_gain(0, -6.0); }, "10 02 00 01 04 34 00 DC 00 10 03 EC"},
        {"gain ch5 0", [] { return set_gain(5, 0.0); }, "10 02 00 01 04 34 05 18 01 10 03 2C"},
        {"gain ch11 +20", [] { return set_gain(11, 20.0); }, "10 02 00 01 04 34 0B 90 01 10 03 AA"},
        {"mute ch4", [] { return set_mute(4, true); }, "10 02 00 01 03 35 04 01 10 03 33"},
        {"phase ch4", [] { return set_phase(4, true); }, "10 02 00 01 03 36 04 01 10 03 30"},
        {"delay ch6 10.5", [] { return set_delay(6, 10.5); },
         "10 02 00 01 04 38 06 F0 03 10 03 C9"},
        {"delay ch0 -1", [] { return set_delay(0, -1); }, "10 02 00 01 04 38 00 A0 FF 10 03 63"},
        // 700 ms is 67200 samples; the field keeps the low 16 bits, 1664.
        {"delay ch0 700", [] { return set_delay(0, 700); }, "10 02 00 01 04 38 00 80 06 10 03 BA"},
        {"matrix out0 mask3", [] { return set_matrix(0, 3); }, "10 02 00 01 03 3A 04 03 10 03 3E"},
        {"name Kick", [] { return set_name(0, "Kick"); },
         "10 02 00 01 0A 3D 00 4B 69 63 6B 00 00 00 00 10 03 1D"},
        {"name SubwooferL", [] { return set_name(5, "SubwooferL"); },
         "10 02 00 01 0A 3D 05 53 75 62 77 6F 6F 66 65 10 03 02"},
        {"recall 3", [] { return recall_preset(3); }, "10 02 00 01 02 20 03 10 03 21"},
        {"preset name Show A", [] { return set_preset_name("Show A"); },
         "10 02 00 01 0F 26 53 68 6F 77 20 41 20 20 20 20 20 20 20 20 10 03 6B"},
        {"store 5", [] { return store_preset(5); }, "10 02 00 01 02 21 05 10 03 26"},
        {"eq ch4 band2", [] { return set_eq(4, 2, -3.0, 1000, 0.7, 0, false); },
         "10 02 00 01 0A 33 04 02 5A 00 AA 00 07 00 00 10 03 C8"},
        {"gate ch0", [] { return set_gate(0, 10, 100, 50, -60); },
         "10 02 00 01 0A 3E 00 09 00 63 00 31 00 3C 00 10 03 53"},
        {"compressor ch1", [] { return set_compressor(1, 9, 5, 200, -20, 3, 0); },
         "10 02 00 01 10 30 01 09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00 10 03 ED"},
        {"hpf ch4", [] { return set_hpf(4, 100, 10); },
         "10 02 00 01 06 32 04 46 00 0A 0A 10 03 76"},
        {"lpf ch4", [] { return set_lpf(4, 20000, 0); },
         "10 02 00 01 06 31 04 2C 01 00 0A 10 03 14"},
        {"limiter ch7 defaults", [] { return set_limiter(7, 0.0, 1, 100); },
         "10 02 00 01 0C 3F 07 0F 00 00 00 63 00 00 00 B4 00 10 03 EC"},
        {"matrix level", [] { return set_matrix_level(0, 1, -6.0); },
         "10 02 00 01 05 41 04 01 DC 00 10 03 9D"},
        {"generator sine 1k", [] { return set_generator(3, 17); },
         "10 02 00 01 03 39 03 11 10 03 28"},
        {"io mode", [] { return set_io_mode(0, 1); }, "10 02 00 01 03 4D 00 01 10 03 4F"},
        {"aes", [] { return set_aes(true, true); }, "10 02 00 01 03 4D 01 01 10 03 4E"},
        {"link ch4 mask3", [] { return set_link(4, 3); }, "10 02 00 01 03 3B 04 03 10 03 3F"},
        {"eq bypass ch8", [] { return set_eq_bypass(8, true); },
         "10 02 00 01 03 3C 08 01 10 03 36"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.build(), from_hex(c.frame));
    }
}

// DATA of a frame: after the six header bytes, before the end marker and checksum.
Bytes _data(const Bytes& frame) {
    // Needs a complete frame: one shorter than nine bytes would invert the range. The 12-byte gain
    // frame gives three bytes, 00 DC 00.
    return Bytes(frame.begin() + 6, frame.end() - 3);
}

// Out-of-range settings still give a frame here, unlike channel numbers. Selector bytes keep their
// low eight bits: 259 is 0x103 and goes out as 03. The compressor knee is clamped instead, 15
// becoming 12 (0C), while the limiter knee keeps its low 16 bits, so -1 is sent as FF FF.
TEST(CommandFrames, MaskedAndClampedFields) {
    // In the EQ clamp row gain stops at raw 0 and Q at 255, but frequency has no ceiling at 20
    // kHz: 1e9 Hz is 100 * log10(1e9 / 20), about 770, sent as 02 03. In the gate clamp row -5 and
    // 0 become 0, and the huge values stop at 65535.
    const FrameCase cases[] = {
        {"generator source 259 masked", [] { return set_generator(259); }, "03 00"},
        {"generator negative index masked", [] { return set_generator(1, -1); }, "01 FF"},
        {"io mode masked", [] { return set_io_mode(257, 513); }, "01 01"},
        {"link mask masked", [] { return set_link(6, 0x104); }, "06 04"},
        {"eq type masked", [] { return set_eq(0, 0, 0, 20, 1, 0x107, true); },
         "00 00 78 00 00 00 0A 07 01"},
        {"hpf slope masked", [] { return set_hpf(5, 20, 266); }, "05 00 00 0A 0A"},
        {"compressor knee 15", [] { return set_compressor(0, 0, 1, 1, 0, 15); },
         "00 00 00 00 00 00 00 0C 00 B4 00 AA 00 23 00"},
        {"compressor knee -2, type 265", [] { return set_compressor(0, -1, 1, 1, 0, -2, 265); },
         "00 FF FF 00 00 00 00 00 00 B4 00 AA 00 23 09"},
        {"limiter knee -1", [] { return set_limiter(4, 0, 1, 1, 15, -1); },
         "04 0F 00 00 00 00 00 FF FF B4 00"},
        {"limiter ratio cut to 16 bits", [] { return set_limiter(4, 0, 1, 1, 65536 + 15); },
         "04 0F 00 00 00 00 00 00 00 B4 00"},
        {"eq values clamp", [] { return set_eq(11, 8, -40, 1e9, 100, 0, false); },
         "0B 08 00 00 02 03 FF 00 00"},
        {"gate values clamp", [] { return set_gate(3, -5, 1e12, 0, 1e12); },
         "03 00 00 FF FF 00 00 FF FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_data(c.build()), from_hex(c.frame));
    }
}

// A channel name fills eight bytes padded with zeros, and a character outside ASCII becomes one 3F
// however many bytes it took: the em dash is three bytes of UTF-8, yet 49 6E follows a single 3F.
// Some literals are split before a B because a hex escape swallows all hex digits after it, and B
// is one.
TEST(NameFields, ChannelNames) {
    const struct {
        const char* what;
        std::string name;
        const char* bytes;
        std::string live;  // what the live state keeps: the first 8 characters as typed
    } cases[] = {
        {"short", "Kick", "4B 69 63 6B 00 00 00 00", "Kick"},
        {"empty", "", "00 00 00 00 00 00 00 00", ""},
        {"exactly 8", "Overhead", "4F 76 65 72 68 65 61 64", "Overhead"},
        {"em dash", "Kick\xE2\x80\x94In", "4B 69 63 6B 3F 49 6E 00", "Kick\xE2\x80\x94In"},
        // Eight characters, not eight bytes: every e-acute is two bytes of UTF-8.
        {"multi-byte cut",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "3F 3F 3F 3F 3F 3F 3F 3F",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"emoji",
         "A\xF0\x9F\x94\x8A"
         "B",
         "41 3F 42 00 00 00 00 00",
         "A\xF0\x9F\x94\x8A"
         "B"},
        // Bytes that are not UTF-8 count one character each.
        {"invalid bytes",
         "A\xFF\xC3"
         "B\x80",
         "41 3F 3F 42 3F 00 00 00",
         "A\xFF\xC3"
         "B\x80"},
        {"cut sequence at end", "AB\xE2\x80", "41 42 3F 3F 00 00 00 00", "AB\xE2\x80"},
        {"surrogate encoded", "\xED\xA0\x80", "3F 3F 3F 00 00 00 00 00", "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(channel_name_bytes(c.name), from_hex(c.bytes));
        // The live name is only cut, not converted: nine e-acutes shorten to eight, which is 16
        // bytes, and invalid bytes stay as they were.
        EXPECT_EQ(utf8_prefix(c.name, 8), c.live);
    }
    // The SubwooferL frame in WorkedFrames ends its name at the same letter (66 65), so the live
    // name and the sent name agree.
    EXPECT_EQ(utf8_prefix("SubwooferL", 8), "Subwoofe");
}

// Preset names take 14 bytes, are padded with spaces (20) and keep Latin-1 characters as one byte,
// so e-acute is E9 where a channel name gives 3F. An empty name is therefore 14 spaces. The last
// row is eight characters in 16 bytes of UTF-8; all eight stay, because the limit counts
// characters and not UTF-8 bytes.
TEST(NameFields, PresetNames) {
    const struct {
        const char* what;
        std::string name;
        const char* bytes;
    } cases[] = {
        {"one character", "X", "58 20 20 20 20 20 20 20 20 20 20 20 20 20"},
        {"empty", "", "20 20 20 20 20 20 20 20 20 20 20 20 20 20"},
        {"spaces kept", " Live ", "20 4C 69 76 65 20 20 20 20 20 20 20 20 20"},
        {"longer than 14", "Sunday Service Main", "53 75 6E 64 61 79 20 53 65 72 76 69 63 65"},
        {"latin-1", "Caf\xC3\xA9", "43 61 66 E9 20 20 20 20 20 20 20 20 20 20"},
        {"outside latin-1",
         "A\xE2\x82\xAC"
         "B",
         "41 3F 42 20 20 20 20 20 20 20 20 20 20 20"},
        {"invalid byte", "A\xFE", "41 3F 20 20 20 20 20 20 20 20 20 20 20 20"},
        {"latin-1 cut at 14", "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC",
         "FC FC FC FC FC FC FC FC 20 20 20 20 20 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(preset_name_bytes(c.name), from_hex(c.bytes));
        // This command carries no channel byte, so its DATA is the name field alone.
        EXPECT_EQ(_data(set_preset_name(c.name)), from_hex(c.bytes));
    }
}

// Channel, band, matrix and preset numbers outside their range throw instead of wrapping, since a
// wrapped number would address something else: preset 256 cut to a byte would be preset 0. The
// band limit depends on the side: inputs take 0 to 7, outputs 0 to 8. The matrix mask is refused
// above 255, whereas set_link masks its own.
TEST(CommandFrames, RefusedBeforeSending) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::function<Bytes()> build;
        // Text the message must contain: the value as the caller passed it. For link channel 268
        // this shows that the check saw the full number and not its low byte, 12.
        const char* named;
    } cases[] = {
        {"gain ch12", [] { return set_gain(12, 0); }, "12"},
        {"gain ch-1", [] { return set_gain(-1, 0); }, "-1"},
        {"mute ch255", [] { return set_mute(255, true); }, "255"},
        {"phase ch12", [] { return set_phase(12, true); }, "12"},
        {"delay ch300", [] { return set_delay(300, 1); }, "300"},
        {"name ch12", [] { return set_name(12, "x"); }, "12"},
        {"eq ch12", [] { return set_eq(12, 0, 0, 100, 1, 0, false); }, "12"},
        {"gate ch12", [] { return set_gate(12, 1, 1, 1, 0); }, "12"},
        {"compressor ch-3", [] { return set_compressor(-3, 0, 1, 1, 0); }, "-3"},
        {"hpf ch12", [] { return set_hpf(12, 100, 1); }, "12"},
        {"lpf ch12", [] { return set_lpf(12, 100, 1); }, "12"},
        {"limiter ch12", [] { return set_limiter(12, 0, 1, 1); }, "12"},
        {"link ch12", [] { return set_link(12, 1); }, "12"},
        {"link ch268 (not masked)", [] { return set_link(268, 1); }, "268"},
        {"eq bypass ch-1", [] { return set_eq_bypass(-1, true); }, "-1"},
        {"input band 8", [] { return set_eq(3, 8, 0, 100, 1, 0, false); }, "8"},
        {"output band 9", [] { return set_eq(4, 9, 0, 100, 1, 0, false); }, "9"},
        {"band -1", [] { return set_eq(0, -1, 0, 100, 1, 0, false); }, "-1"},
        {"matrix out 8", [] { return set_matrix(8, 1); }, "8"},
        {"matrix out -1", [] { return set_matrix(-1, 1); }, "-1"},
        {"matrix mask 256", [] { return set_matrix(0, 256); }, "256"},
        {"matrix mask -1", [] { return set_matrix(0, -1); }, "-1"},
        {"matrix level out 8", [] { return set_matrix_level(8, 0, 0); }, "8"},
        {"matrix level in 4", [] { return set_matrix_level(0, 4, 0); }, "4"},
        {"matrix level in -1", [] { return set_matrix_level(0, -1, 0); }, "-1"},
        {"recall 256", [] { return recall_preset(256); }, "256"},
        {"recall -1", [] { return recall_preset(-1); }, "-1"},
        {"store 256", [] { return store_preset(256); }, "256"},
        {"gain NaN", [] { return set_gain(0, NaN); }, "nan"},
        {"delay inf", [] { return set_delay(0, std::numeric_limits<double>::infinity()); }, "inf"},
        {"delay beyond any integer", [] { return set_delay(0, 1e300); }, "1e+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.build();
            // Records the failure without leaving the loop, so later rows still run. An exception
            // of a type other than ProtocolError is not caught here and ends the test.
            ADD_FAILURE() << "no error";
        } catch (const ProtocolError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.named));
        }
    }
}

// The last index each range takes still frames, byte for byte.
TEST(CommandFrames, RangeEdgesStillFrame) {
    // These rows sit just inside the refused values: input band 7 against 8, mask 255 against 256,
    // preset 255 against 256. A range check that is one too strict fails here, and one that is too
    // loose fails in RefusedBeforeSending.
    const FrameCase cases[] = {
        // 0 dB is raw 280: 18 01.
        {"gain ch11", [] { return set_gain(11, 0); }, "10 02 00 01 04 34 0B 18 01 10 03 22"},
        // EQ gain 0 dB is 120 (78 00), 100 Hz is 70 (46 00), Q 1 is 10 (0A).
        {"eq input ch3 band7", [] { return set_eq(3, 7, 0, 100, 1, 0, false); },
         "10 02 00 01 0A 33 03 07 78 00 46 00 0A 00 00 10 03 09"},
        {"eq output ch11 band8", [] { return set_eq(11, 8, 0, 100, 1, 0, false); },
         "10 02 00 01 0A 33 0B 08 78 00 46 00 0A 00 00 10 03 0E"},
        // Output 7 is device channel 11 (0B).
        {"matrix out7 mask 255", [] { return set_matrix(7, 255); },
         "10 02 00 01 03 3A 0B FF 10 03 CD"},
        {"matrix level out7 in3", [] { return set_matrix_level(7, 3, 0); },
         "10 02 00 01 05 41 0B 03 18 01 10 03 55"},
        {"recall 255", [] { return recall_preset(255); }, "10 02 00 01 02 20 FF 10 03 DD"},
        {"store 0", [] { return store_preset(0); }, "10 02 00 01 02 21 00 10 03 23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.build(), from_hex(c.frame));
    }
}

}  // namespace
}  // namespace d73::frames
