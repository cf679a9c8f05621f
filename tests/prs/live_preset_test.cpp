// The unit's parameter image decoded as a preset.

#include <gtest/gtest.h>

#include "prs/layout.hpp"
#include "prs/live_preset.hpp"
#include "prs/page_preset.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

// Decodes parameter images that carry no file header and compares the result with a preset decoded
// from a file, or with the values shown to the page by ui_preset. The seed file supplies realistic
// bytes, while images of zeros show the lower end of each scale and the treatment of missing
// bytes.
TEST(LivePreset, ImageIsTheFileLayoutShiftedByFourteenBytes) {
    const Bytes file = test::seed_prs();
    Bytes image(file.begin() + 14, file.begin() + 14 + STATE_IMAGE_LEN);
    image[1432] = 0x05;  // input mute word (file offset 1446): inputs 1 and 3
    const Preset live = decode_preset(image);
    // The view runs on to the end of the file, so it is longer than the live image; the bytes
    // beyond the preset fields do not affect the result.
    Preset from_file = decode_preset(ByteView(file).subspan(IMAGE_SHIFT));
    // The seed mutes no input, so the byte set above is the only difference between the two
    // presets.
    EXPECT_EQ(from_file.in_mute, 0);
    from_file.in_mute = 0x05;
    EXPECT_TRUE(live == from_file);

    const auto ui = ui_preset(live, "");
    EXPECT_EQ(ui["inputs"][0]["muted"], true);
    EXPECT_EQ(ui["inputs"][1]["muted"], false);
    EXPECT_EQ(ui["inputs"][2]["muted"], true);
    EXPECT_EQ(ui["inputs"][0]["name"], "IN 1");
}

TEST(LivePreset, AllZeroImageDecodesToFloorValues) {
    const auto ui = ui_preset(decode_preset(Bytes(STATE_IMAGE_LEN, 0)), "");
    EXPECT_EQ(ui["preset_name"], "");
    EXPECT_EQ(ui["inputs"][0]["gain"], -60.0);
    // Comparing text also fixes the key order and number forms such as 20.0, which a comparison of
    // values would let pass as 20.
    EXPECT_EQ(ui["outputs"][7]["eq"][8].dump(),
              R"({"f":20.0,"g":-12.0,"q":0.0,"t":0,"bypass":false})");
    EXPECT_EQ(ui["outputs"][0]["lim"], -90.0);  // the limiter counts as on
    EXPECT_EQ(ui["outputs"][0]["link_mask"], 0);
}

TEST(LivePreset, ShortImageReadsAsPaddedWithZeros) {
    Bytes image(STATE_IMAGE_LEN, 0);
    image[1459] = 0x07;  // the last output's EQ bypass word, high byte
    // Ends between the two bytes of the word at 1458. The lost high byte must count as 0, while
    // the whole image gives 0x0700.
    Bytes cut(image.begin(), image.begin() + 1459);
    const Preset short_one = decode_preset(cut);
    EXPECT_TRUE(short_one == decode_preset(Bytes(STATE_IMAGE_LEN, 0)));
    EXPECT_EQ(decode_preset(image).out_eq_bypass[7], 0x0700);
}

}  // namespace
}  // namespace d73
