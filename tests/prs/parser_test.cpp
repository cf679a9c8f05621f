// Decoding of preset bytes into a PresetRecord.

#include <gtest/gtest.h>

#include <cmath>

#include "prs/image_bytes.hpp"
#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

using nlohmann::ordered_json;
using test::blank_prs;
using test::in_param;
using test::out_param;
using test::put;
using test::put_u16;

// Builds preset files in memory, pokes single bytes or words into them and checks the JSON record
// that parse_bytes returns. Blank files, whose parameter area is zero, isolate one field at a
// time, while the seed file supplies real names and an erased FIR block. Other tests cut files
// short or spoil the magic to see what is refused and what reads as empty, and the last two call
// the byte helpers and the input decoder directly. This helper lists the keys of an object in
// stored order, which works because ordered_json keeps insertion order.
std::vector<std::string> keys(const ordered_json& obj) {
    std::vector<std::string> k;
    for (const auto& [key, _] : obj.items()) k.push_back(key);
    return k;
}

TEST(PrsParser, RecordAndChannelKeysComeInTheirFixedOrder) {
    const auto rec = parse_bytes(test::seed_prs(), "seed.prs");
    EXPECT_EQ(keys(rec), (std::vector<std::string>{"file", "size", "magic", "preset_name", "inputs",
                                                   "outputs", "fir_files", "fir_block"}));
    EXPECT_EQ(keys(rec["inputs"][0]),
              (std::vector<std::string>{"name", "gain_raw", "gain_db", "delay_samples", "delay_ms",
                                        "params_hex", "link_mask", "muted", "polarity_180",
                                        "eq_bands", "gate", "compressor"}));
    // Outputs list eq_bands before polarity_180 and inputs the other way round, so the two lists
    // cannot be shared.
    EXPECT_EQ(keys(rec["outputs"][0]),
              (std::vector<std::string>{"name", "gain_raw", "gain_db", "delay_samples", "delay_ms",
                                        "params_hex", "link_mask", "muted", "eq_bands",
                                        "polarity_180", "matrix_mix", "xover", "limiter"}));
    EXPECT_EQ(keys(rec["inputs"][0]["eq_bands"][0]),
              (std::vector<std::string>{"band", "type", "gain_db", "freq_hz", "q", "bypassed"}));
    EXPECT_EQ(
        keys(rec["inputs"][0]["gate"]),
        (std::vector<std::string>{"active", "threshold_db", "attack_ms", "hold_ms", "release_ms"}));
    EXPECT_EQ(keys(rec["inputs"][0]["compressor"]),
              (std::vector<std::string>{"active", "ratio", "threshold_db", "attack_ms",
                                        "release_ms", "knee_db", "type_idx", "type"}));
    EXPECT_EQ(keys(rec["outputs"][0]["matrix_mix"][0]),
              (std::vector<std::string>{"from_input", "assigned", "raw", "db"}));
    EXPECT_EQ(keys(rec["outputs"][0]["xover"]),
              (std::vector<std::string>{"hpf_enabled", "hpf_freq_hz", "hpf_slope", "lpf_enabled",
                                        "lpf_freq_hz", "lpf_slope"}));
    EXPECT_EQ(keys(rec["outputs"][0]["limiter"]),
              (std::vector<std::string>{"active", "threshold_db", "attack_ms", "release_ms",
                                        "ratio_idx", "ratio", "knee_db"}));
    EXPECT_EQ(keys(rec["fir_files"][0]), (std::vector<std::string>{"slot", "filename", "loaded"}));
    EXPECT_EQ(keys(rec["fir_block"]),
              (std::vector<std::string>{"offset", "tap_count", "tap_bytes", "non_ff_bytes",
                                        "all_empty", "note"}));
    // Two hex digits per byte: an input has 130 parameter bytes after its 8-byte name, an output
    // 100. Together with the names this gives the channel strides of 138 and 108.
    EXPECT_EQ(rec["inputs"][0]["params_hex"].get<std::string>().size(), 260u);
    EXPECT_EQ(rec["outputs"][7]["params_hex"].get<std::string>().size(), 200u);
}

// Raw 0 is the bottom of each scale and not always "off" or 0: gain is -60 dB, an EQ band -12 dB
// at 20 Hz, thresholds are -90 dB, and times are 1 ms because the raw value counts from one.
TEST(PrsParser, AllZeroParameterAreaDecodesToTheFormatsFloorValues) {
    const auto rec = parse_bytes(blank_prs(), "blank.prs");
    const auto& in = rec["inputs"][2];
    EXPECT_EQ(in["name"], "");
    EXPECT_EQ(in["gain_db"], -60.0);
    EXPECT_EQ(in["delay_ms"], 0.0);
    EXPECT_EQ(in["link_mask"], 0);
    for (const auto& band : in["eq_bands"]) {
        EXPECT_EQ(band["type"], "Peak");
        EXPECT_EQ(band["gain_db"], -12.0);
        EXPECT_EQ(band["freq_hz"], 20.0);
        EXPECT_EQ(band["q"], 0.0);
        EXPECT_EQ(band["bypassed"], false);
    }
    EXPECT_EQ(in["gate"], ordered_json::parse(R"({"active": false, "threshold_db": -90.0,
        "attack_ms": 1, "hold_ms": 1, "release_ms": 1})"));
    EXPECT_EQ(in["compressor"]["active"], false);
    EXPECT_EQ(in["compressor"]["ratio"], "1:1");
    EXPECT_EQ(in["compressor"]["knee_db"], 0);
    EXPECT_EQ(in["compressor"]["type"], "Bypass");
    const auto& out = rec["outputs"][5];
    EXPECT_EQ(out["xover"], ordered_json::parse(R"({"hpf_enabled": false, "hpf_freq_hz": 20.0,
        "hpf_slope": "off", "lpf_enabled": false, "lpf_freq_hz": 20.0, "lpf_slope": "off"})"));
    // Unlike the gate and the compressor, which are inactive at raw 0, the limiter is on there. It
    // goes off at the top of its scale, at raw 220.
    EXPECT_EQ(out["limiter"]["active"], true);
    EXPECT_EQ(out["limiter"]["threshold_db"], -90.0);
    EXPECT_EQ(out["limiter"]["ratio"], "1:1");
    EXPECT_EQ(out["eq_bands"].size(), 9u);
    // The block is counted against 0xFF, so a zero-filled block has all of its 65536 bytes
    // differing and is not empty.
    EXPECT_EQ(rec["fir_block"]["non_ff_bytes"], 65536);
    EXPECT_EQ(rec["fir_block"]["all_empty"], false);
}

// One field poked into a blank file, one decoded value checked.
struct FieldCase {
    // Shown on failure and also turned into the name of the generated test, so it must stay unique
    // after punctuation and spaces become underscores.
    const char* what;
    std::size_t offset;
    // File order, so words are given low byte first: {0x2C, 0x01} is 300. Using int lets
    // characters and values such as 0xE9 sit in one list without narrowing errors.
    std::vector<int> bytes;
    // JSON pointer to the decoded value; its indexes start at 0, unlike the channel numbers in the
    // texts.
    const char* pointer;
    ordered_json expected;
};

class PrsParserField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PrsParserField, DecodesTheByteAsTheFormatSays) {
    const auto& c = GetParam();
    Bytes b = blank_prs();
    // Each byte is written separately, so a case may cover a flag, a word or a whole name.
    for (std::size_t k = 0; k < c.bytes.size(); ++k)
        b[c.offset + k] = static_cast<std::uint8_t>(c.bytes[k]);
    const auto rec = parse_bytes(b, "x.prs");
    EXPECT_EQ(rec.at(ordered_json::json_pointer(c.pointer)), c.expected) << c.what;
}

// Thresholds are raw / 2 - 90: 219 gives 19.5 dB and 220 gives 20.0. Gain 280 is 0 dB with 0.1 dB
// steps around it, so 220 is -6.0 and 500 is 22.0. Delay is samples / 96 ms to three places, ties
// to even: 6 / 96 = 0.0625 becomes 0.062, and 18 / 96 = 0.1875 becomes 0.188. EQ frequency fits 20
// * 1000^(raw / 300), so 170 gives 1002.4 Hz. An index beyond its list is shown as text holding
// the number, and the prefix varies: "idx16" for the compressor ratio, plain "16" for the limiter.
INSTANTIATE_TEST_SUITE_P(
    Fields, PrsParserField,
    ::testing::Values(
        FieldCase{
            "limiter raw 219 is on", out_param(0, 90), {219, 0}, "/outputs/0/limiter/active", true},
        FieldCase{"limiter raw 219 dB",
                  out_param(0, 90),
                  {219, 0},
                  "/outputs/0/limiter/threshold_db",
                  19.5},
        FieldCase{"limiter raw 220 is off",
                  out_param(0, 90),
                  {220, 0},
                  "/outputs/0/limiter/active",
                  false},
        FieldCase{"limiter raw 220 dB",
                  out_param(0, 90),
                  {220, 0},
                  "/outputs/0/limiter/threshold_db",
                  20.0},
        FieldCase{
            "comp ratio 16", in_param(1, 104), {16, 0}, "/inputs/1/compressor/ratio", "idx16"},
        FieldCase{
            "comp ratio 16 active", in_param(1, 104), {16, 0}, "/inputs/1/compressor/active", true},
        FieldCase{"limiter ratio 16", out_param(3, 82), {16, 0}, "/outputs/3/limiter/ratio", "16"},
        FieldCase{
            "limiter ratio 15", out_param(3, 82), {15, 0}, "/outputs/3/limiter/ratio", "Limit"},
        FieldCase{"EQ type 9", in_param(0, 56 + 5), {9}, "/inputs/0/eq_bands/0/type", "type9"},
        FieldCase{"EQ type 8",
                  out_param(7, 28 + 6 * 8 + 5),
                  {8},
                  "/outputs/7/eq_bands/8/type",
                  "Allpass2"},
        FieldCase{"comp type 10", in_param(3, 117), {10}, "/inputs/3/compressor/type", "idx10"},
        FieldCase{"comp type raw", in_param(3, 117), {10}, "/inputs/3/compressor/type_idx", 10},
        FieldCase{"slope 21", out_param(2, 16), {21}, "/outputs/2/xover/hpf_slope", "idx21"},
        FieldCase{"slope 21 enabled", out_param(2, 16), {21}, "/outputs/2/xover/hpf_enabled", true},
        FieldCase{"slope 10", out_param(2, 17), {10}, "/outputs/2/xover/lpf_slope", "LR-24"},
        FieldCase{"delay 5", in_param(0, 126), {5, 0}, "/inputs/0/delay_ms", 0.052},
        FieldCase{"delay 6 tie to even", in_param(0, 126), {6, 0}, "/inputs/0/delay_ms", 0.062},
        FieldCase{"delay 18", in_param(0, 126), {18, 0}, "/inputs/0/delay_ms", 0.188},
        FieldCase{"delay max", out_param(7, 96), {0xFF, 0xFF}, "/outputs/7/delay_ms", 682.656},
        FieldCase{"delay raw", out_param(7, 96), {0xFF, 0xFF}, "/outputs/7/delay_samples", 65535},
        FieldCase{"gain of input 2 at 298", 298, {0x18, 0x01}, "/inputs/1/gain_db", 0.0},
        FieldCase{"gain of output 1 at 682", 682, {0xDC, 0x00}, "/outputs/0/gain_db", -6.0},
        FieldCase{"gain above the scale", 682, {0xF4, 0x01}, "/outputs/0/gain_db", 22.0},
        FieldCase{"polarity 2 inverted", in_param(2, 124), {2}, "/inputs/2/polarity_180", true},
        FieldCase{"output polarity", out_param(4, 94), {1}, "/outputs/4/polarity_180", true},
        FieldCase{"input 1 link mask at 166", 166, {0x0F}, "/inputs/0/link_mask", 15},
        FieldCase{"output 8 link mask at 1444", 1444, {0x80}, "/outputs/7/link_mask", 128},
        FieldCase{"input mute bit 1", 1446, {0x02, 0x00}, "/inputs/1/muted", true},
        FieldCase{"input mute other bit", 1446, {0x02, 0x00}, "/inputs/0/muted", false},
        FieldCase{"output mute bit 7", 1448, {0x80, 0x00}, "/outputs/7/muted", true},
        FieldCase{"output 8 bypass word at 1472",
                  1472,
                  {0x00, 0x01},
                  "/outputs/7/eq_bands/8/bypassed",
                  true},
        FieldCase{
            "input 2 bypass band 3", 1452, {0x04, 0x00}, "/inputs/1/eq_bands/2/bypassed", true},
        FieldCase{
            "routing bit 2", out_param(1, 0), {0x04}, "/outputs/1/matrix_mix/2/assigned", true},
        FieldCase{"mix level of input 4",
                  out_param(1, 8),
                  {0x18, 0x01},
                  "/outputs/1/matrix_mix/3/db",
                  0.0},
        FieldCase{"EQ freq 300",
                  out_param(0, 28 + 2),
                  {0x2C, 0x01},
                  "/outputs/0/eq_bands/0/freq_hz",
                  20000.0},
        FieldCase{"EQ freq 170",
                  out_param(0, 28 + 2),
                  {0xAA, 0x00},
                  "/outputs/0/eq_bands/0/freq_hz",
                  1002.4},
        FieldCase{"EQ gain 240", in_param(0, 56), {240, 0}, "/inputs/0/eq_bands/0/gain_db", 12.0},
        FieldCase{"EQ Q 7", in_param(0, 56 + 4), {7}, "/inputs/0/eq_bands/0/q", 0.7},
        FieldCase{"gate raw 100", in_param(0, 6), {100, 0}, "/inputs/0/gate/threshold_db", -40.0},
        FieldCase{"gate active", in_param(0, 6), {100, 0}, "/inputs/0/gate/active", true},
        FieldCase{"gate attack raw 9", in_param(0, 0), {9, 0}, "/inputs/0/gate/attack_ms", 10},
        FieldCase{"name with a NUL inside",
                  INPUT_BASE,
                  {'A', 'B', 0, 'C', 'D', 'E'},
                  "/inputs/0/name",
                  "AB"},
        FieldCase{"Latin-1 name byte", OUTPUT_BASE, {'c', 0xE9}, "/outputs/0/name", "c\u00e9"},
        FieldCase{"8-character name",
                  OUTPUT_BASE,
                  {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
                  "/outputs/0/name",
                  "ABCDEFGH"},
        FieldCase{"14-character preset name",
                  PRESET_NAME_OFF,
                  {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'},
                  "/preset_name",
                  "ABCDEFGHIJKLMN"}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in a parameter name, so "EQ type 9"
        // becomes "EQ_type_9".
        std::string n;
        // The cast in the loop matters because isalnum is undefined for negative char values.
        for (char c : std::string(info.param.what))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

TEST(PrsParser, FrequenciesBeyondTheFiniteRangeStayFiniteNumbers) {
    // On the scale 20 * 1000^(raw / 300), 30695 is the last raw value whose result fits a double
    // and 30696 the first that overflows. 32767 and 32768 lie on either side of the signed 16-bit
    // limit, and 65535 is the largest word.
    for (unsigned raw : {30695u, 30696u, 32767u, 32768u, 65506u, 65535u}) {
        Bytes b = blank_prs();
        // The crossover and the EQ band are both set, so the limit is checked for each kind of
        // frequency.
        put_u16(b, out_param(0, 12), raw);
        put_u16(b, in_param(0, 56 + 2), raw);
        const auto rec = parse_bytes(b, "x.prs");
        const double hpf = rec["outputs"][0]["xover"]["hpf_freq_hz"].get<double>();
        const double band = rec["inputs"][0]["eq_bands"][0]["freq_hz"].get<double>();
        EXPECT_TRUE(std::isfinite(hpf) && std::isfinite(band)) << raw;
        // JSON has no form for NaN or Infinity, so either word in the output would make the text
        // unreadable to other parsers.
        const std::string dumped = dump_json(rec);
        EXPECT_EQ(dumped.find("NaN"), std::string::npos) << raw;
        EXPECT_EQ(dumped.find("Infinity"), std::string::npos) << raw;
    }
}

// A slot counts as loaded when its name is neither empty nor a placeholder. The placeholder need
// not belong to the slot itself: "InBFile" in slot InA still means that nothing is loaded.
TEST(PrsParser, FirSlotsTellFiltersFromPlaceholders) {
    Bytes b = test::seed_prs();
    // The explicit length keeps the NUL in the string; built from the literal alone it would stop
    // before it.
    test::put_text(b, FIR_NAMES_OFF, std::string("InBFile\0", 8));  // InA holds InB's placeholder
    // With no NUL to stop at, the name must end at the slot's eighth byte and not run into the
    // next slot.
    test::put_text(b, FIR_NAMES_OFF + 8, "ABCDEFGH");               // 8 characters, no NUL
    test::put_text(b, FIR_NAMES_OFF + 16, std::string(8, '\0'));    // empty
    // The name ends at the first NUL, so the leftover "xyz" behind it must not show.
    test::put_text(b, FIR_NAMES_OFF + 24, std::string("sub\0xyz\0", 8));
    // Copies the array out of the temporary record. A reference here would dangle once the
    // statement ends.
    const auto slots = parse_bytes(b, "x.prs")["fir_files"];
    ASSERT_EQ(slots.size(), 12u);
    EXPECT_EQ(slots[0],
              ordered_json::parse(R"({"slot": "InA", "filename": "InBFile", "loaded": false})"));
    EXPECT_EQ(slots[1],
              ordered_json::parse(R"({"slot": "InB", "filename": "ABCDEFGH", "loaded": true})"));
    EXPECT_EQ(slots[2], ordered_json::parse(R"({"slot": "InC", "filename": "", "loaded": false})"));
    EXPECT_EQ(slots[3],
              ordered_json::parse(R"({"slot": "InD", "filename": "sub", "loaded": true})"));
    // Slot 11 was left as the seed has it: four inputs InA to InD come first, then Out1 to Out8.
    EXPECT_EQ(slots[11],
              ordered_json::parse(R"({"slot": "Out8", "filename": "Out8File", "loaded": false})"));
}

TEST(PrsParser, FirBlockCountsAsEmptyBelowSixteenDifferingBytes) {
    // Tries both sides of the limit: 15 differing bytes still count as an empty block, 16 do not.
    // The case with 0 shows that the seed's block is all 0xFF.
    for (auto [n, empty] : {std::pair{0, true}, {15, true}, {16, false}}) {
        Bytes b = test::seed_prs();
        // Steps of 4096 spread the changes over the block. The sixteenth lands at 15 * 4096 =
        // 61440, still inside its 65536 bytes, so a count that scanned only the beginning would
        // come out too low.
        for (int k = 0; k < n; ++k) b[FIR_BLOCK_OFF + 4096 * static_cast<std::size_t>(k)] = 0x00;
        const auto fir = parse_bytes(b, "x.prs")["fir_block"];
        EXPECT_EQ(fir["non_ff_bytes"], n);
        EXPECT_EQ(fir["all_empty"], empty) << n;
    }
}

TEST(PrsParser, ShortFilesDecodeDownToTheGlobalAreaAndNoFurther) {
    // 1474 is the shortest length that decodes: the last bypass word ends there and the FIR names
    // would begin.
    const auto rec = parse_bytes(blank_prs(1474), "short.prs");
    EXPECT_EQ(rec["size"], 1474);
    for (const auto& slot : rec["fir_files"]) {
        EXPECT_EQ(slot["filename"], "");
        EXPECT_EQ(slot["loaded"], false);
    }
    // No block bytes exist, so none differ from 0xFF and the block counts as empty, whereas a
    // full-length blank file reports 65536.
    EXPECT_EQ(rec["fir_block"]["non_ff_bytes"], 0);
    EXPECT_EQ(rec["fir_block"]["all_empty"], true);

    Bytes partial = test::seed_prs();
    // Four whole slots and three bytes of the fifth remain. The fifth shows the part that is
    // there, "Out", and the sixth reads as empty.
    partial.resize(FIR_NAMES_OFF + 8 * 4 + 3);  // ends inside slot "Out1"
    const auto p = parse_bytes(partial, "p.prs");
    EXPECT_EQ(p["fir_files"][4]["filename"], "Out");
    EXPECT_EQ(p["fir_files"][5]["filename"], "");

    try {
        // One byte less than the minimum cuts the last bypass word. The magic is intact, so the
        // refusal is about the size and must state it.
        parse_bytes(blank_prs(1473), "x.prs");
        FAIL() << "a 1473-byte file decoded";
    } catch (const PrsError& e) {
        EXPECT_NE(std::string(e.what()).find("1473 bytes"), std::string::npos) << e.what();
    }
}

// The magic is checked before the length, so even an empty file gets this message and not the one
// about its size.
TEST(PrsParser, WrongMagicFailsQuotingTheBytes) {
    struct Case {
        Bytes bytes;
        const char* message;
    };
    // The bytes are quoted the way Python prints a bytes literal: tab, newline and backslash get
    // short escapes and other unprintable bytes \x and two digits. Single quotes enclose the text
    // unless it holds a single quote and no double quote; with both present, the single quote is
    // escaped. The last case has 17 bytes and only the first 16 are quoted, so the trailing x is
    // missing from the message.
    const std::vector<Case> cases = {
        {{}, "Not a ZURO73 preset (magic was b'')"},
        {{'h', 'e', 'l', 'l', 'o', 0, 0xFF, '\t', '\n', '\\'},
         "Not a ZURO73 preset (magic was b'hello\\x00\\xff\\t\\n\\\\')"},
        {{'i', 't', '\'', 's'}, "Not a ZURO73 preset (magic was b\"it's\")"},
        {{'\'', '"'}, "Not a ZURO73 preset (magic was b'\\'\"')"},
        {{'*', '*', '*', 'Z', 'U', 'R', 'O', '7', '3', 'V', '0', '1', '2', '*', '*', '*', 'x'},
         "Not a ZURO73 preset (magic was b'***ZURO73V012***')"},
    };
    for (const auto& c : cases) {
        try {
            parse_bytes(c.bytes, "x");
            ADD_FAILURE() << c.message;
        } catch (const PrsError& e) {
            // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The helpers clamp to the buffer instead of failing, which is what lets short files decode. Three
// of the offsets lie at or beyond the end of the three bytes.
TEST(PrsParser, NameDecoderReadsOnlyBytesThatExist) {
    const Bytes b = {'a', 'b', 'c'};
    EXPECT_EQ(text_at(b, 1, 8), "bc");
    EXPECT_EQ(text_at(b, 3, 8), "");
    EXPECT_EQ(text_at(b, 100, 8), "");
    // Only the low byte exists, 'c' or 0x63, and the missing high byte counts as 0.
    EXPECT_EQ(u16_at(b, 2), 0x63);
    EXPECT_EQ(u16_at(b, 5), 0);
}

TEST(PrsParser, ChannelDecoderOnAShortBufferGivesZeroLinkMask) {
    // Leaves 100 parameter bytes after the 8-byte name. Band 8 starts at 56 + 7 * 6 = 98, so the
    // buffer holds its gain and nothing after it.
    Bytes b = blank_prs(INPUT_BASE + 8 + 100);
    b[INPUT_BASE + 8 + 98] = 0x12;  // band 8's gain, still inside
    b[INPUT_BASE + 8 + 99] = 0x01;
    // The offset is that of the channel's name, and the decoder finds the parameters 8 bytes
    // further on. Called directly, it skips the minimum size that parse_bytes demands, so the
    // fields past the end must read as 0.
    const InputChannel ch = decode_input(b, INPUT_BASE);
    EXPECT_EQ(ch.eq[7].gain, 0x0112);
    EXPECT_EQ(ch.link, 0);
    EXPECT_EQ(ch.comp.threshold, 0);
}

}  // namespace
}  // namespace d73
