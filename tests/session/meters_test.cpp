/*
 * Checks the conversion of raw meter levels to percent, the decoding of meter replies from a
 * receive buffer, and the trimming of that buffer. The tests build 51-byte replies from 42 data
 * bytes and change only the bytes they are about. The pair 0xE9, 0x3D comes back often: low byte
 * first it is 0x3DE9 = 15849, which the table of worked values puts at 55.0, so a decoded level
 * stands apart from an untouched zero.
 */
#include "session/meters.hpp"

#include <gtest/gtest.h>

namespace d73 {
namespace {

TEST(MeterValueToPct, WorkedValues) {
    // The table is flat at both ends: 0 and 14872 give 0.0, 16283 and 65535 give 100.0. Results
    // are compared in steps of a tenth, as 15849 and 15850 show.
    const struct {
        long long raw;
        double pct;
    } cases[] = {
        {0, 0.0},      {14872, 0.0},  {15000, 4.7},  {15200, 12.1},  {15849, 55.0},
        {15850, 55.1}, {16000, 69.9}, {16200, 90.4}, {16283, 100.0}, {65535, 100.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(meter_value_to_pct(c.raw), c.pct) << c.raw;
}

// A meter reply: exact header, 42 data bytes, end marker and a checksum nobody reads.
Bytes meter_reply(const Bytes& data42) {
    // The data fills offsets 6 to 47 and the end marker 48 and 49; offset 50, the checksum's
    // place, stays zero.
    Bytes f(51, 0);
    std::copy(std::begin(METER_HEADER), std::end(METER_HEADER), f.begin());
    std::copy(data42.begin(), data42.end(), f.begin() + 6);
    f[48] = 0x10;
    f[49] = 0x03;
    return f;
}

Bytes levels(std::uint8_t lo0, std::uint8_t hi0, std::uint8_t mask) {
    Bytes d(42, 0);
    d[0] = lo0;
    d[1] = hi0;
    d[37] = mask;
    return d;
}

TEST(ParseMeters, AllZeroReply) {
    auto m = parse_meters(meter_reply(Bytes(42, 0)));
    ASSERT_TRUE(m);
    for (double v : m->inputs) EXPECT_EQ(v, 0.0);
    for (double v : m->outputs) EXPECT_EQ(v, 0.0);
    for (int v : m->limactive) EXPECT_EQ(v, 0);
}

TEST(ParseMeters, LevelAndLimiterMask) {
    auto m = parse_meters(meter_reply(levels(0xE9, 0x3D, 0x81)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inputs[0], 55.0);
    EXPECT_EQ(m->inputs[1], 0.0);
    // 0x81 has bits 0 and 7 set, and bit k of the mask lands in entry k.
    EXPECT_EQ(m->limactive, (std::array<int, 8>{1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(ParseMeters, OutputEightReadsDataBytes33And34) {
    Bytes d(42, 0);
    d[33] = 0xE9;
    d[34] = 0x3D;
    auto m = parse_meters(meter_reply(d));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->outputs[7], 55.0);
    EXPECT_EQ(m->outputs[6], 0.0);
}

TEST(ParseMeters, NewestCompleteReplyWins) {
    Bytes buf = meter_reply(levels(0, 0, 0));
    Bytes newer = meter_reply(levels(0xE9, 0x3D, 0));
    buf.insert(buf.end(), newer.begin(), newer.end());
    auto m = parse_meters(buf);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inputs[0], 55.0);
}

TEST(ParseMeters, PartlyArrivedNewerReplyHidesOlder) {
    Bytes buf = meter_reply(levels(0xE9, 0x3D, 0));
    Bytes newer = meter_reply(levels(0, 0, 0));
    // Twenty bytes hold the newer header and 14 data bytes. The newer reply is found but is still
    // too short, and the decoder does not fall back to the complete one before it.
    buf.insert(buf.end(), newer.begin(), newer.begin() + 20);
    EXPECT_FALSE(parse_meters(buf));
    // The rest arrives: the newer reply now decodes.
    buf.insert(buf.end(), newer.begin() + 20, newer.end());
    auto m = parse_meters(buf);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inputs[0], 0.0);
}

TEST(ParseMeters, UnrecognisedHeadersChangeNothing) {
    Bytes wrong_source = meter_reply(Bytes(42, 0));
    // Offsets 2 and 4 both lie in the header, so one changed byte there is enough for no match.
    wrong_source[2] = 0x02;
    Bytes wrong_len = meter_reply(Bytes(42, 0));
    wrong_len[4] = 0x2C;
    for (const Bytes& b : {wrong_source, wrong_len, Bytes{}, Bytes{0x10, 0x02}})
        EXPECT_FALSE(parse_meters(b));
}

TEST(AppendReceived, KeepsTheLast512Bytes) {
    Bytes buf(500);
    // Each byte holds its own index modulo 256, so the first byte left afterwards tells how many
    // were dropped.
    for (std::size_t k = 0; k < buf.size(); ++k) buf[k] = static_cast<std::uint8_t>(k);
    Bytes chunk(100, 0xEE);
    append_received(buf, chunk);
    ASSERT_EQ(buf.size(), 512u);
    EXPECT_EQ(buf[0], static_cast<std::uint8_t>(88));  // the 88 oldest bytes went
    EXPECT_EQ(buf[511], 0xEE);

    Bytes small{1, 2};
    append_received(small, Bytes{3});
    EXPECT_EQ(small, (Bytes{1, 2, 3}));
}

TEST(AppendReceived, MeterReplySplitAcrossReadsDecodesOnceWhole) {
    Bytes reply = meter_reply(levels(0xE9, 0x3D, 0));
    Bytes buf;
    append_received(buf, ByteView(reply).first(30));
    EXPECT_FALSE(parse_meters(buf));
    append_received(buf, ByteView(reply).subspan(30));
    auto m = parse_meters(buf);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inputs[0], 55.0);
}

}  // namespace
}  // namespace d73
