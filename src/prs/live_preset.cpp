/*
 * Turns a dump of the unit's parameter image into JSON: the whole image is decoded once, then each
 * channel's typed values, mute bit, bypass word and raw parameter bytes go into one record.
 */
#include "prs/live_preset.hpp"

#include <string>

#include "prs/layout.hpp"
#include "prs/preset.hpp"
#include "prs/prs_parser.hpp"

namespace d73 {

nlohmann::ordered_json decode_dump_to_state(ByteView image) {
    // decode_preset would read missing bytes as 0, so a dump shorter than 1460 bytes is refused
    // first.
    if (image.size() < field::FIR_NAME.at) {
        throw PrsError("state image too short: " + std::to_string(image.size()) + " bytes");
    }
    const Preset p = decode_preset(image);
    // The raw bytes after a channel's name, 130 for an input and 100 for an output. The length
    // check above keeps the start inside the image.
    const auto params = [&](const Field& name, std::size_t ch, std::size_t len) {
        return image.subspan(name.of(ch) + NAME_LEN,
                             std::min(len, image.size() - (name.of(ch) + NAME_LEN)));
    };

    nlohmann::ordered_json rec;
    rec["preset_name"] = "";
    rec["inputs"] = nlohmann::ordered_json::array();
    rec["outputs"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < p.inputs.size(); ++i) {
        rec["inputs"].push_back(input_record(p.inputs[i], bit_set(p.in_mute, i), p.in_eq_bypass[i],
                                             params(field::IN_NAME, i, IN_PARAMS_LEN)));
    }
    for (std::size_t j = 0; j < p.outputs.size(); ++j) {
        rec["outputs"].push_back(output_record(p.outputs[j], bit_set(p.out_mute, j),
                                               p.out_eq_bypass[j],
                                               params(field::OUT_NAME, j, OUT_PARAMS_LEN)));
    }
    return rec;
}

}  // namespace d73
