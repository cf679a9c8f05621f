#pragma once
// The preset reader: a preset file in, the typed preset and the file's own facts out
// (PresetFile). The reader's JSON record (PresetRecord) is made from it by preset_record
// (prs/preset_record.hpp); parse gives both steps at once. Stateless.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/frame.hpp"
#include "prs/layout.hpp"
#include "prs/preset.hpp"
#include "prs/prs_error.hpp"

namespace d73 {

struct FirSlot {
    std::string filename;
    bool loaded = false;  // a name that is no slot's placeholder ("InAFile", ...)
};

struct PresetFile {
    std::string file;  // the path as given
    std::size_t size = 0;
    std::string magic;  // UTF-8
    std::string preset_name;
    Preset preset;
    // The image as far as the file must reach (channel blocks and global area): the raw
    // parameter areas the record shows beside the decoded values.
    std::array<std::uint8_t, MIN_PRS_LEN - IMAGE_SHIFT> image{};
    std::array<FirSlot, N_FIR_NAMES> fir_slots;  // in the order of fir_slot_labels()
    long long fir_non_ff_bytes = 0;
    bool fir_empty = true;  // too few bytes other than 0xFF to hold a filter
};

// Reads the file whole and decodes it. PrsError for a file that cannot be read, a wrong
// magic or fewer than 1474 bytes.
PresetFile read_preset(const std::filesystem::path& path);

// The same for bytes already in memory.
PresetFile read_preset_bytes(ByteView data, const std::string& file);

// The PresetRecord of a file: read_preset, then preset_record.
nlohmann::ordered_json parse(const std::filesystem::path& path);
nlohmann::ordered_json parse_bytes(ByteView data, const std::string& file);

// "InA".."InD", "Out1".."Out8", the FIR slot labels in table order.
const std::vector<std::string>& fir_slot_labels();

}  // namespace d73
