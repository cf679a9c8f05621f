#pragma once
// The preset reader: a preset file in, a PresetRecord out (nlohmann::ordered_json with fixed
// keys in a fixed order). Values in dB, Hz and ms beside a few raw values. Stateless.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "prs/prs_error.hpp"
#include "protocol/frame.hpp"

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

// A text field: bytes up to the first NUL or the field's end, as Latin-1 (UTF-8 result).
// Only the bytes that exist are read.
std::string _name(ByteView buf, std::size_t off, std::size_t length = 8);

// u16 little-endian in the parameter area / the whole buffer; missing bytes read as 0.
std::uint16_t _pu16(ByteView params, std::size_t off);
std::uint16_t _bu16(ByteView buf, std::size_t off);

// `n_bands` EQ band records from `eq_base` in the parameter area.
nlohmann::ordered_json _decode_eq(ByteView params, std::size_t eq_base, std::uint16_t bypass_mask,
                                  std::size_t n_bands);

// "InA".."InD", "Out1".."Out8", the FIR slot labels in table order.
const std::vector<std::string>& fir_slot_labels();

}  // namespace d73
