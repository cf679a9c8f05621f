/*
 * Checks the conversions between the units people read and the raw integers of the wire and of the
 * file. Each table lists a value with its expected integers and, where there is a decoder, what
 * that gives back. The decoders are fed the expected integers, not the encoder's result, so a
 * mistake in one direction cannot cancel one in the other. The two sides often part at exact
 * halves and out of range, where the wire tends to clamp and the file to keep the number or refuse
 * it. Decoded values are compared exactly, so rounding to the decimals shown is part of the
 * contract.
 */
#include "protocol/encodings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "protocol/frame.hpp"
#include "protocol/rounding.hpp"

namespace d73 {
namespace {

using ::testing::HasSubstr;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One worked value: the argument, the wire and file raw integers, and what the decoder
// gives for each.
struct Worked {
    double in;
    long long wire;
    // The full integer before it is cut to 16 bits, so it can be negative. In the EQ gain table -1
    // marks an input that the file encoder refuses.
    long long file;
    double decoded_wire;
    double decoded_file;
};

TEST(GainEncoding, WorkedValues) {
    // Steps are 0.5 dB up to -20 dB and 0.1 dB above: -30.3 gives 59.4, so 59, and -12.34 gives
    // 156.6, so 157. At exact halves the file side takes the even neighbour, while the wire can
    // differ: -19.95 is 80.5 and gives 81 on the wire, 80 in the file. Both sides clamp to 0 and
    // 400.
    const Worked cases[] = {
        {-80, 0, 0, -60.0, -60.0},        {-45.25, 30, 30, -45.0, -45.0},
        {-30.3, 59, 59, -30.5, -30.5},    {-20, 80, 80, -20.0, -20.0},
        {-19.95, 81, 80, -19.9, -20.0},   {-15.65, 123, 124, -15.7, -15.6},
        {-12.34, 157, 157, -12.3, -12.3}, {-6, 220, 220, -6.0, -6.0},
        {-0.05, 279, 280, -0.1, 0.0},     {0, 280, 280, 0.0, 0.0},
        {0.25, 282, 282, 0.2, 0.2},       {11.95, 399, 400, 11.9, 12.0},
        {12, 400, 400, 12.0, 12.0},       {40, 400, 400, 12.0, 12.0},
        {1e300, 400, 400, 12.0, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(gain_db_to_wire(c.in), c.wire);
        EXPECT_EQ(gain_db_to_file(c.in), c.file);
        EXPECT_EQ(gain_raw_to_db(c.wire), c.decoded_wire);
        EXPECT_EQ(gain_raw_to_db(c.file), c.decoded_file);
    }
}

TEST(GainEncoding, DecoderDoesNotClamp) {
    // Only the encoders clamp. A raw value above 400 is decoded by the same rule: (500 - 280) / 10
    // is 22.0 dB, so an out-of-range field shows up as it is.
    EXPECT_EQ(gain_raw_to_db(401), 12.1);
    EXPECT_EQ(gain_raw_to_db(500), 22.0);
    EXPECT_EQ(gain_raw_to_db(65535), 6525.5);
}

TEST(DelayEncoding, WorkedValues) {
    const struct {
        double ms;
        long long samples;
        // The low 16 bits that are stored. There are 96 samples to a millisecond, so 700 ms is
        // 67200 samples, which wraps to 1664 (0x0680) and reads back as 17.333 ms. The encoder
        // itself does not limit the delay.
        std::uint16_t field;
        double live, reader;
    } cases[] = {
        {0.005, 0, 0x0000, 0.0, 0.0},       {0.01, 1, 0x0001, 0.01, 0.01},
        {1, 96, 0x0060, 1.0, 1.0},          {1.2345, 119, 0x0077, 1.24, 1.24},
        {10.5, 1008, 0x03F0, 10.5, 10.5},   {700, 67200, 0x0680, 17.33, 17.333},
        {-1, -96, 0xFFA0, 681.67, 681.667},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(delay_ms_to_samples(c.ms), c.samples);
        EXPECT_EQ(low16(delay_ms_to_samples(c.ms)), c.field);
        EXPECT_EQ(delay_samples_to_ms(c.field, LIVE_DELAY_DECIMALS), c.live);
        EXPECT_EQ(delay_samples_to_ms(c.field, PRESET_DELAY_DECIMALS), c.reader);
    }
    // Both readers decode the same field and differ only in rounding: 5 / 96 is 0.05208, shown as
    // 0.05 with two decimals and 0.052 with three.
    EXPECT_EQ(delay_samples_to_ms(5, LIVE_DELAY_DECIMALS), 0.05);
    EXPECT_EQ(delay_samples_to_ms(5, PRESET_DELAY_DECIMALS), 0.052);
    EXPECT_EQ(delay_samples_to_ms(100, LIVE_DELAY_DECIMALS), 1.04);
    EXPECT_EQ(delay_samples_to_ms(100, PRESET_DELAY_DECIMALS), 1.042);
    EXPECT_EQ(delay_samples_to_ms(65535, PRESET_DELAY_DECIMALS), 682.656);
}

TEST(EqGainEncoding, WorkedValues) {
    // The raw value is 120 plus ten times the decibels. At -15 dB that is -30: the wire clamps it
    // to 0 and the file keeps it. The wire's upper limit is the 16-bit field, not 12 dB, as the
    // last row shows.
    const Worked cases[] = {{-15, 0, -30, -12.0, -15.0}, {-12, 0, 0, -12.0, -12.0},
                            {-6.5, 55, 55, -6.5, -6.5},  {-0.05, 120, 120, 0.0, 0.0},
                            {0, 120, 120, 0.0, 0.0},     {0.25, 122, 122, 0.2, 0.2},
                            {12, 240, 240, 12.0, 12.0},  {1e300, 65535, -1, 6541.5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(eq_gain_db_to_wire(c.in), c.wire);
        EXPECT_EQ(eq_gain_raw_to_db(c.wire), c.decoded_wire);
        if (c.file == -1) continue;  // beyond the file side's integers: refused below
        EXPECT_EQ(eq_gain_db_to_file(c.in), c.file);
        EXPECT_EQ(eq_gain_raw_to_db(c.file), c.decoded_file);
    }
    // -30 in 16 bits is 65536 - 30 = 65506, or 0xFFE2. Cutting to the field is a separate step
    // after the encoder.
    EXPECT_EQ(low16(eq_gain_db_to_file(-15)), 0xFFE2);
    EXPECT_THROW(eq_gain_db_to_file(1e300), ProtocolError);
}

TEST(FrequencyEncoding, WorkedValues) {
    // The scale is logarithmic, 100 steps to a factor of ten from 20 Hz: 2000 Hz is 200, and 1000
    // Hz is 169.9, so 170, which decodes to 1002.4 Hz. Below 20 Hz the number is negative: the
    // wire sends 0, the file keeps -30 for 10 Hz.
    const Worked cases[] = {
        {10, 0, -30, 20.0, 10.0},
        {20, 0, 0, 20.0, 20.0},
        {20.3, 1, 1, 20.5, 20.5},
        {100, 70, 70, 100.2, 100.2},
        {1000, 170, 170, 1002.4, 1002.4},
        {2000, 200, 200, 2000.0, 2000.0},
        {10000, 270, 270, 10023.7, 10023.7},
        {20000, 300, 300, 20000.0, 20000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(freq_hz_to_wire(c.in), c.wire);
        EXPECT_EQ(freq_hz_to_file(c.in), c.file);
        EXPECT_EQ(freq_raw_to_hz(c.wire), c.decoded_wire);
        EXPECT_EQ(freq_raw_to_hz(c.file), c.decoded_file);
    }
    // Everything up to about 20.23 Hz, zero and negatives included, goes out as 0.
    for (double hz : {0.0, -5.0, -1e300, 1.0, 20.23}) EXPECT_EQ(freq_hz_to_wire(hz), 0) << hz;
    // There is no clamp to 300 at the top: 100 * log10(1e300 / 20) is about 29869.9, hence 29870.
    EXPECT_EQ(freq_hz_to_wire(1e300), 29870);
}

TEST(FrequencyEncoding, FileSideFailsAtZeroAndBelow) {
    // Zero and negatives have no logarithm. The wire side sends them as 0, but the file side has
    // to throw, for minus zero as well.
    for (double hz : {0.0, -0.0, -10.0, NaN, INF}) {
        SCOPED_TRACE(hz);
        EXPECT_THROW(freq_hz_to_file(hz), ProtocolError);
    }
    try {
        freq_hz_to_file(0);
        ADD_FAILURE() << "no error";
    } catch (const ProtocolError& e) {
        EXPECT_THAT(e.what(), HasSubstr("above 0 Hz"));
    }
    // Tiny but positive frequencies still encode (far below the field, as the file keeps it).
    EXPECT_EQ(freq_hz_to_file(2e-300), -30100);
}

TEST(FrequencyEncoding, DecoderStaysFiniteOverTheWholeField) {
    // What the writer stores below 20 Hz comes back: 10 Hz is -30, stored as 0xFFE2.
    EXPECT_EQ(freq_raw_to_hz(low16(freq_hz_to_file(10))), 10.0);
    // The upper half of the field is read as negative: 65535 is -1, one step below 20 Hz. 32768 is
    // the lowest, so small a frequency that it rounds to 0.
    EXPECT_EQ(freq_raw_to_hz(65535), 19.5);
    EXPECT_EQ(freq_raw_to_hz(32768), 0.0);
    // The last raw value whose frequency fits a double: 20 * 10^306.95 is about 1.78e308, and one
    // step more would overflow. Anything above is held at this frequency.
    const double cap = freq_raw_to_hz(30695);
    EXPECT_TRUE(std::isfinite(cap));
    EXPECT_GT(cap, 1e308);
    // The last two are wider than 16 bits. They must give the cap too, not be cut to the field
    // first.
    for (long long raw : {30696LL, 32767LL, 70000LL, 1LL << 40}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(freq_raw_to_hz(raw), cap);
    }
    for (long long raw = 0; raw <= 65535; ++raw) {
        // FAIL leaves the test at the first bad value, so a broken decoder does not print
        // thousands of lines.
        if (!std::isfinite(freq_raw_to_hz(raw))) FAIL() << "not finite at raw " << raw;
    }
}

TEST(QEncoding, WorkedValues) {
    // Q is stored times ten, with halves going to the even number: 0.25 gives 2 and 0.75 gives 8.
    // The wire is limited to 0 to 255, while the file keeps 256 and -30.
    const Worked cases[] = {
        {0.25, 2, 2, 0.2, 0.2},       {0.45, 4, 4, 0.4, 0.4},  {0.65, 6, 6, 0.6, 0.6},
        {0.7, 7, 7, 0.7, 0.7},        {0.75, 8, 8, 0.8, 0.8},  {1.41, 14, 14, 1.4, 1.4},
        {25.6, 255, 256, 25.5, 25.6}, {-3, 0, -30, 0.0, -3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(q_to_wire(c.in), c.wire);
        EXPECT_EQ(q_to_file(c.in), c.file);
        EXPECT_EQ(q_raw_to_q(c.wire), c.decoded_wire);
        EXPECT_EQ(q_raw_to_q(c.file), c.decoded_file);
    }
    EXPECT_EQ(q_to_wire(std::numeric_limits<double>::max()), 255);  // q * 10 overflows
    EXPECT_EQ(q_raw_to_q(255), 25.5);
    EXPECT_EQ(q_raw_to_q(3), 0.3);
}

TEST(ThresholdEncoding, WorkedValues) {
    // The raw value is 180 plus twice the decibels: -40.25 gives 99.5, which rounds to 100. For
    // -100 dB the result is -20, clamped to 0 on the wire and kept in the file, where 16 bits make
    // it 0xFFEC.
    const Worked cases[] = {
        {-100, 0, -20, -90.0, -100.0},    {-60, 60, 60, -60.0, -60.0},
        {-40.25, 100, 100, -40.0, -40.0}, {-20, 140, 140, -20.0, -20.0},
        {-10.5, 159, 159, -10.5, -10.5},  {0, 180, 180, 0.0, 0.0},
        {20, 220, 220, 20.0, 20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(threshold_db_to_wire(c.in), c.wire);
        EXPECT_EQ(threshold_db_to_file(c.in), c.file);
        EXPECT_EQ(threshold_raw_to_db(c.wire), c.decoded_wire);
        EXPECT_EQ(threshold_raw_to_db(c.file), c.decoded_file);
    }
    EXPECT_EQ(low16(threshold_db_to_file(-100)), 0xFFEC);
    EXPECT_EQ(threshold_db_to_wire(1e300), 65535);
}

TEST(TimeEncoding, WorkedValues) {
    const struct {
        double ms;
        long long wire, file, decoded;
    } cases[] = {
        {0, 0, 0, 1},
        {1, 0, 0, 1},
        {1.5, 0, 1, 1},
        {2.5, 2, 1, 3},
        {3.5, 2, 3, 3},
        {10, 9, 9, 10},
        {10.5, 10, 9, 11},
        {100, 99, 99, 100},
        {0.5, 0, 0, 1},
        {-50, 0, 0, 1},
        {1e300, 65535, -1, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(time_ms_to_wire(c.ms), c.wire);
        EXPECT_EQ(time_raw_to_ms(c.wire), c.decoded);
        // A file value of -1 marks an input the file encoder refuses, so the row is skipped here
        // and the throw is checked after the loop.
        if (c.file >= 0) {
            EXPECT_EQ(time_ms_to_file(c.ms), c.file);
        }
    }
    EXPECT_THROW(time_ms_to_file(1e300), ProtocolError);
    // The most negative whole number must not wrap when one is taken off.
    EXPECT_EQ(time_ms_to_file(-9223372036854775808.0), 0);
}

TEST(KneeEncoding, CompressorClampsLimiterTruncates) {
    // The compressor rounds, halves to even, and clamps to 0 to 12. The limiter drops the fraction
    // and keeps the low 16 bits: 3.9 gives 3, -2 gives 0xFFFE and 65541 wraps to 5.
    const struct {
        double db;
        int comp, limiter;
    } cases[] = {
        {3, 3, 3},   {15, 12, 15}, {-2, 0, 0xFFFE}, {-1, 0, 0xFFFF}, {2.5, 2, 2},
        {3.5, 4, 3}, {3.9, 4, 3},  {-0.9, 0, 0},    {65541, 12, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(comp_knee_db_to_raw(c.db), c.comp);
        EXPECT_EQ(limiter_knee_db_to_raw(c.db), c.limiter);
    }
    EXPECT_EQ(comp_knee_db_to_raw(1e300), 12);
    EXPECT_THROW(limiter_knee_db_to_raw(1e300), ProtocolError);
}

TEST(SlopeConversions, UiIndex) {
    // Index 9 is both the place of "LR-24" and the fallback for names not in the list: "off", an
    // empty name, the wrong case or "LR-96". From the index alone the two cannot be told apart.
    const struct {
        const char* name;
        int ui;
    } cases[] = {
        {"LR-24", 9},  {"off", 9},   {"", 9},      {"BW-6", 0},
        {"LR-48", 19}, {"BL-12", 3}, {"lr-24", 9}, {"LR-96", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slope_name_to_list_index(c.name), c.ui);
    }
}

TEST(Encoders, RefuseNaNAndInfinities) {
    // The lambdas drop the results, so encoders with different return types fit one table. A new
    // encoder has to be added here by hand to be covered.
    const std::pair<const char*, std::function<void(double)>> encoders[] = {
        {"gain_db_to_wire", [](double v) { gain_db_to_wire(v); }},
        {"gain_db_to_file", [](double v) { gain_db_to_file(v); }},
        {"delay_ms_to_samples", [](double v) { delay_ms_to_samples(v); }},
        {"eq_gain_db_to_wire", [](double v) { eq_gain_db_to_wire(v); }},
        {"eq_gain_db_to_file", [](double v) { eq_gain_db_to_file(v); }},
        {"freq_hz_to_wire", [](double v) { freq_hz_to_wire(v); }},
        {"freq_hz_to_file", [](double v) { freq_hz_to_file(v); }},
        {"q_to_wire", [](double v) { q_to_wire(v); }},
        {"q_to_file", [](double v) { q_to_file(v); }},
        {"threshold_db_to_wire", [](double v) { threshold_db_to_wire(v); }},
        {"threshold_db_to_file", [](double v) { threshold_db_to_file(v); }},
        {"time_ms_to_wire", [](double v) { time_ms_to_wire(v); }},
        {"time_ms_to_file", [](double v) { time_ms_to_file(v); }},
        {"comp_knee_db_to_raw", [](double v) { comp_knee_db_to_raw(v); }},
        {"limiter_knee_db_to_raw", [](double v) { limiter_knee_db_to_raw(v); }},
    };
    for (const auto& [name, encode] : encoders) {
        for (double bad : {NaN, INF, -INF}) {
            // Names the encoder and the value in a failure, which the line number alone would not
            // tell inside two loops.
            SCOPED_TRACE(std::string(name) + " of " + std::to_string(bad));
            EXPECT_THROW(encode(bad), ProtocolError);
        }
    }
    // Finite values can be refused too, when the scaled number does not fit the integer. These two
    // encoders do not clamp, unlike the wire ones for gain or Q.
    EXPECT_THROW(delay_ms_to_samples(1e300), ProtocolError);
    EXPECT_THROW(q_to_file(-1e300), ProtocolError);
}

}  // namespace
}  // namespace d73
