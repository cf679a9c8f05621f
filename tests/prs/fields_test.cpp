// The field table: every byte of the parameter image has exactly one line, the file holds
// each field 14 bytes further on, and a typed decode patched back gives the same bytes.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "prs/fields.hpp"
#include "prs/file_bytes.hpp"
#include "prs/layout.hpp"
#include "prs/preset.hpp"
#include "prs/prs_parser.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

using nlohmann::ordered_json;

// Ties three views of the same bytes together: the table in field::ALL, the JSON record that
// parse_bytes makes from a file, and the Preset that decode_preset and patch_preset move in and
// out of an image. Table offsets from Field::of(channel, item) count from the start of the image,
// so the file tests add IMAGE_SHIFT before they write into a blank file. The Preset tests cut the
// image out of whole files instead and work on it directly. held() divides the fields into those a
// Preset carries and those that patching must leave alone.
constexpr std::size_t IMAGE_LEN = 1600;

// Walks block, channel, item and byte of each field and enters the field in a map with one slot
// per image byte. The first loop finds overlaps and fields running past the end, the second finds
// gaps.
TEST(FieldTable, EveryImageByteBelongsToExactlyOneField) {
    std::array<const Field*, IMAGE_LEN> owner{};
    for (const Field* f : field::ALL) {
        for (std::size_t ch = 0; ch < f->block->count; ++ch) {
            for (std::size_t item = 0; item < f->items; ++item) {
                for (std::size_t k = 0; k < f->width; ++k) {
                    const std::size_t at = f->of(ch, item) + k;
                    // Must come before the owner lookup, as a wrong offset would otherwise index
                    // past the array.
                    ASSERT_LT(at, IMAGE_LEN) << f->name;
                    // The message reads owner[at]->name, which works because gtest evaluates the
                    // streamed part only when the assertion fails, and then the pointer is not
                    // null.
                    ASSERT_EQ(owner[at], nullptr)
                        << "byte " << at << " is in " << owner[at]->name << " and " << f->name;
                    owner[at] = f;
                }
            }
        }
    }
    for (std::size_t at = 0; at < IMAGE_LEN; ++at)
        EXPECT_NE(owner[at], nullptr) << "byte " << at << " has no field";
}

// File offsets as the format's own tables give them, and where the reader shows each field.
struct Placed {
    const Field& field;
    std::size_t ch, item;
    std::size_t file_off;
    std::uint16_t value;  // written as a u16 for wide fields, a byte otherwise
    const char* pointer;
    ordered_json shown;
};

TEST(FieldTable, TheReaderFindsEachFieldFourteenBytesFurtherOn) {
    using namespace field;
    // Channels and items count from 0. Input parameters start at file offset 38, so the Q of band
    // 8 (item 7) lies at 38 + 56 + 7 * 6 + 4 = 140. Outputs repeat every 108 bytes. In the mute
    // and bypass words the bit picks the channel or band shown: 0x04 in IN_MUTE is bit 2 and
    // appears at /inputs/2.
    const Placed cases[] = {
        {IN_GAIN, 1, 0, 298, 280, "/inputs/1/gain_raw", 280},
        {IN_POLARITY, 0, 0, 162, 1, "/inputs/0/polarity_180", true},
        {IN_DELAY, 0, 0, 164, 96, "/inputs/0/delay_samples", 96},
        {IN_LINK, 3, 0, 580, 0x0C, "/inputs/3/link_mask", 12},
        {IN_GATE_THRESH, 3, 0, 458, 5, "/inputs/3/gate/active", true},
        {IN_COMP_KNEE, 0, 0, 148, 7, "/inputs/0/compressor/knee_db", 7},
        {IN_COMP_TYPE, 2, 0, 431, 3, "/inputs/2/compressor/type_idx", 3},
        {IN_EQ_Q, 0, 7, 38 + 56 + 42 + 4, 25, "/inputs/0/eq_bands/7/q", 2.5},
        {OUT_GAIN, 0, 0, 682, 400, "/outputs/0/gain_raw", 400},
        {OUT_POLARITY, 0, 0, 684, 2, "/outputs/0/polarity_180", true},
        {OUT_DELAY, 7, 0, 686 + 7 * 108, 9600, "/outputs/7/delay_samples", 9600},
        {OUT_LINK, 7, 0, 1444, 0x80, "/outputs/7/link_mask", 128},
        {OUT_ROUTING, 1, 0, 698, 0x04, "/outputs/1/matrix_mix/2/assigned", true},
        {OUT_MIX_LEVEL, 0, 3, 598, 123, "/outputs/0/matrix_mix/3/raw", 123},
        {OUT_HPF_SLOPE, 1, 0, 714, 1, "/outputs/1/xover/hpf_enabled", true},
        {OUT_LIM_RATIO, 5, 0, 590 + 5 * 108 + 82, 4, "/outputs/5/limiter/ratio_idx", 4},
        {OUT_EQ_TYPE, 0, 8, 590 + 28 + 48 + 5, 1, "/outputs/0/eq_bands/8/type", "Lo-shelf"},
        {IN_MUTE, 0, 0, 1446, 0x04, "/inputs/2/muted", true},
        {OUT_MUTE, 0, 0, 1448, 0x80, "/outputs/7/muted", true},
        {IN_EQ_BYPASS, 0, 3, 1456, 0x80, "/inputs/3/eq_bands/7/bypassed", true},
        {OUT_EQ_BYPASS, 0, 7, 1472, 0x100, "/outputs/7/eq_bands/8/bypassed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.name);
        // Compares the table with the literal offset first. The byte is then written at the
        // literal, so the reader is tested without help from the table.
        ASSERT_EQ(c.field.of(c.ch, c.item) + IMAGE_SHIFT, c.file_off);
        Bytes b = test::blank_prs();
        // Wide fields are stored low byte first, so the two widths need different writes.
        if (c.field.width == 2) {
            test::put_u16(b, c.file_off, c.value);
        } else {
            b[c.file_off] = static_cast<std::uint8_t>(c.value);
        }
        const auto rec = parse_bytes(b, "x.prs");
        // at() throws when the path does not exist, so a renamed or missing key fails the test
        // instead of comparing with null.
        EXPECT_EQ(rec.at(ordered_json::json_pointer(c.pointer)), c.shown);
    }
}

TEST(FieldTable, NamesAndFirSlotsAtTheirFileOffsets) {
    Bytes b = test::blank_prs();
    test::put_text(b, field::OUT_NAME.of(7) + IMAGE_SHIFT, "Sub R");
    // Eight characters fill the slot with no room for a NUL. Slot 11 starts at 1474 + 11 * 8 =
    // 1562.
    test::put_text(b, field::FIR_NAME.of(0, 11) + IMAGE_SHIFT, "horn.fir");
    EXPECT_EQ(field::OUT_NAME.of(7) + IMAGE_SHIFT, 582u + 7 * 108);
    EXPECT_EQ(field::FIR_NAME.of(0, 11) + IMAGE_SHIFT, 1474u + 88);
    EXPECT_EQ(field::FIR_BLOCK_HEAD.at + IMAGE_SHIFT, FIR_BLOCK_OFF);
    const auto rec = parse_bytes(b, "x.prs");
    EXPECT_EQ(rec["outputs"][7]["name"], "Sub R");
    EXPECT_EQ(rec["fir_files"][11]["filename"], "horn.fir");
}

// True for fields that a Preset carries. HEAD and IN_COMP_FIXED are recognised by address, which
// works because field::ALL points at those same objects. The rfind from position 0 is a prefix
// test. A new field that Preset does not store must be excluded here, or the foreign-byte check
// below fails.
bool held(const Field& f) {
    const std::string_view name = f.name;
    return name.find("unused") == std::string_view::npos && &f != &field::HEAD &&
           &f != &field::IN_COMP_FIXED && name.rfind("fir_", 0) != 0;
}

// The seed template and every whole file of the fuzz corpus.
std::vector<Bytes> real_files() {
    std::vector<Bytes> files = {test::seed_prs()};
    const auto dir = std::filesystem::path(D73_SOURCE_DIR) / "tests" / "prs" / "fuzz_corpus";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        Bytes b = read_file_bytes(entry.path());
        // Shorter corpus files are skipped, because the caller takes a full 1600-byte subspan
        // starting at byte 14.
        if (b.size() >= IMAGE_SHIFT + IMAGE_LEN) files.push_back(std::move(b));
    }
    return files;
}

TEST(TypedPreset, DecodeThenPatchGivesTheSameBytes) {
    for (const Bytes& file : real_files()) {
        const ByteView image = ByteView(file).subspan(IMAGE_SHIFT, IMAGE_LEN);
        const Preset p = decode_preset(image);

        // Starts from the original bytes, so a value that decoding rounds or normalises shows up
        // as a changed byte.
        Bytes same(image.begin(), image.end());
        patch_preset(p, same);
        EXPECT_TRUE(std::equal(same.begin(), same.end(), image.begin()));

        // Onto foreign bytes: every held field comes back, every other byte stays foreign.
        Bytes foreign(IMAGE_LEN, 0xA5);
        patch_preset(p, foreign);
        for (const Field* f : field::ALL) {
            for (std::size_t ch = 0; ch < f->block->count; ++ch) {
                for (std::size_t item = 0; item < f->items; ++item) {
                    for (std::size_t k = 0; k < f->width; ++k) {
                        const std::size_t at = f->of(ch, item) + k;
                        ASSERT_EQ(foreign[at], held(*f) ? image[at] : 0xA5)
                            << f->name << " byte " << at;
                    }
                }
            }
        }
    }
}

TEST(TypedPreset, ShortImageReadsAsZerosAndCannotBePatched) {
    // Every byte is 0x11, so a field inside the image reads 0x1111 and one beyond its end reads 0.
    const Bytes image(field::IN_NAME.of(1), 0x11);  // ends where input 2 begins
    const Preset p = decode_preset(image);
    EXPECT_EQ(p.inputs[0].gain, 0x1111);
    EXPECT_EQ(p.inputs[1].gain, 0);
    EXPECT_EQ(p.out_mute, 0);
    // One byte short of the FIR names. Decoding tolerates a short image, but patching throws, as
    // it would have no place for the last bytes.
    Bytes small(field::FIR_NAME.at - 1, 0);
    EXPECT_THROW(patch_preset(p, small), std::length_error);
}

}  // namespace
}  // namespace d73
