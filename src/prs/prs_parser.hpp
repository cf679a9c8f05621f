#pragma once
// The preset reader: a preset file in, a PresetRecord out (nlohmann::ordered_json with fixed
// keys in a fixed order). Values in dB, Hz and ms beside a few raw values. Stateless.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/frame.hpp"
#include "prs/preset.hpp"
#include "prs/prs_error.hpp"

namespace d73 {

// Reads the file whole and decodes it; `file` in the record is the path as given.
// PrsError for a file that cannot be read, a wrong magic or fewer than 1474 bytes.
nlohmann::ordered_json parse(const std::filesystem::path& path);

// The same for bytes already in memory.
nlohmann::ordered_json parse_bytes(ByteView data, const std::string& file);

// One channel of a buffer laid out as a preset file. `idx` is 0-3 for inputs, 0-7 for
// outputs and picks the mute bit and EQ-bypass word. Bytes beyond the buffer read as 0.
nlohmann::ordered_json parse_channel(ByteView buf, std::size_t block_off, std::size_t params_len,
                                     bool is_output, int idx);

// The record of one decoded channel (a ChannelRecord): `muted` and `bypass_word` come from
// the global area, `params` are the raw bytes of the channel's parameter area.
nlohmann::ordered_json input_record(const InputChannel& ch, bool muted, std::uint16_t bypass_word,
                                    ByteView params);
nlohmann::ordered_json output_record(const OutputChannel& ch, bool muted, std::uint16_t bypass_word,
                                     ByteView params);

// "InA".."InD", "Out1".."Out8", the FIR slot labels in table order.
const std::vector<std::string>& fir_slot_labels();

}  // namespace d73
