// The unit's parameter image decoded as a preset.

#include <gtest/gtest.h>

#include "prs/live_preset.hpp"
#include "prs/prs_parser.hpp"
#include "prs/ui_preset.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

TEST(LivePreset, ImageIsTheFileLayoutShiftedByFourteenBytes) {
    const Bytes file = test::seed_prs();
    Bytes image(file.begin() + 14, file.begin() + 14 + STATE_IMAGE_LEN);
    image[1432] = 0x05;  // input mute word (file offset 1446): inputs 1 and 3
    const auto rec = decode_dump_to_state(image);
    std::vector<std::string> keys;
    for (const auto& [k, _] : rec.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"preset_name", "inputs", "outputs"}));
    EXPECT_EQ(rec["preset_name"], "");

    const auto from_file = parse_bytes(file, "seed.prs");
    for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(rec["outputs"][j], from_file["outputs"][j]) << j;
    EXPECT_EQ(rec["inputs"][1], from_file["inputs"][1]);
    EXPECT_EQ(rec["inputs"][0]["muted"], true);
    EXPECT_EQ(rec["inputs"][2]["muted"], true);
    EXPECT_EQ(rec["inputs"][0]["name"], "IN 1");
}

TEST(LivePreset, AllZeroImageDecodesToFloorValues) {
    const auto ui = prs_to_ui(decode_dump_to_state(Bytes(STATE_IMAGE_LEN, 0)));
    EXPECT_EQ(ui["preset_name"], "");
    EXPECT_EQ(ui["inputs"][0]["gain"], -60.0);
    EXPECT_EQ(ui["outputs"][7]["eq"][8].dump(),
              R"({"f":20.0,"g":-12.0,"q":0.0,"t":0,"bypass":false})");
    EXPECT_EQ(ui["outputs"][0]["lim"], -90.0);  // the limiter counts as on
    EXPECT_EQ(ui["outputs"][0]["link_mask"], 0);
}

TEST(LivePreset, ImageTooShortForTheGlobalAreaIsRefused) {
    EXPECT_THROW(decode_dump_to_state(Bytes(1459, 0)), PrsError);
    EXPECT_NO_THROW(decode_dump_to_state(Bytes(1460, 0)));
}

}  // namespace
}  // namespace d73
