#include "prs/live_preset.hpp"

#include <string>

#include "prs/layout.hpp"
#include "prs/prs_parser.hpp"

namespace d73 {

nlohmann::ordered_json decode_dump_to_state(ByteView image) {
    if (image.size() + IMAGE_SHIFT < MIN_PRS_LEN) {
        throw PrsError("state image too short: " + std::to_string(image.size()) + " bytes");
    }
    Bytes buf(IMAGE_SHIFT, 0);
    buf.insert(buf.end(), image.begin(), image.end());

    nlohmann::ordered_json rec;
    rec["preset_name"] = "";
    rec["inputs"] = nlohmann::ordered_json::array();
    rec["outputs"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < N_INPUTS; ++i) {
        rec["inputs"].push_back(parse_channel(buf, INPUT_BASE + i * INPUT_STRIDE, IN_PARAMS_LEN,
                                              false, static_cast<int>(i)));
    }
    for (std::size_t j = 0; j < N_OUTPUTS; ++j) {
        rec["outputs"].push_back(parse_channel(buf, OUTPUT_BASE + j * OUTPUT_STRIDE,
                                               OUT_PARAMS_LEN, true, static_cast<int>(j)));
    }
    return rec;
}

}  // namespace d73
