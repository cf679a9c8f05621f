#include "prs/prs_parser.hpp"

#include <algorithm>

#include "prs/byte_runs.hpp"
#include "prs/file_bytes.hpp"
#include "prs/image_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/preset_record.hpp"
#include "prs/text_forms.hpp"

namespace d73 {

namespace {

ByteView slice(ByteView buf, std::size_t off, std::size_t len) {
    if (off >= buf.size()) return {};
    return buf.subspan(off, std::min(len, buf.size() - off));
}

// `data` is the file's start, at least up to the end of the FIR block when the file goes
// that far; `size` is the whole file's length.
PresetFile read_head(ByteView data, std::size_t size, const std::string& file) {
    const ByteView head = data.first(std::min(data.size(), MAGIC_LEN));
    if (head.size() != MAGIC_LEN || !std::equal(head.begin(), head.end(), MAGIC.begin())) {
        throw PrsError("Not a ZURO73 preset (magic was " + bytes_literal(head) + ")");
    }
    if (size < MIN_PRS_LEN) {
        throw PrsError("Preset file too short: " + std::to_string(size) +
                       " bytes, the channel blocks and global area need " +
                       std::to_string(MIN_PRS_LEN));
    }

    PresetFile f;
    f.file = file;
    f.size = size;
    f.magic = latin1_to_utf8(head);
    f.preset_name = text_at(data, PRESET_NAME_OFF, PRESET_NAME_LEN);
    const ByteView image = data.subspan(IMAGE_SHIFT);
    f.preset = decode_preset(image);
    std::copy_n(image.begin(), f.image.size(), f.image.begin());

    const auto& labels = fir_slot_labels();
    for (std::size_t k = 0; k < N_FIR_NAMES; ++k) {
        std::string filename = text_at(data, field::FIR_NAME.of(0, k) + IMAGE_SHIFT, FIR_NAME_LEN);
        // Any slot's placeholder counts, not only the slot's own.
        const bool placeholder =
            std::any_of(labels.begin(), labels.end(),
                        [&](const std::string& l) { return filename == l + "File"; });
        f.fir_slots[k].loaded = !filename.empty() && !placeholder;
        f.fir_slots[k].filename = std::move(filename);
    }
    f.fir_non_ff_bytes =
        static_cast<long long>(count_not_ff(slice(data, FIR_BLOCK_OFF, FIR_BLOCK_LEN)));
    f.fir_empty = f.fir_non_ff_bytes < FIR_EMPTY_BELOW;
    return f;
}

}  // namespace

const std::vector<std::string>& fir_slot_labels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> l = {"InA", "InB", "InC", "InD"};
        for (std::size_t n = 1; n <= N_OUTPUTS; ++n) l.push_back("Out" + std::to_string(n));
        return l;
    }();
    return labels;
}

PresetFile read_preset_bytes(ByteView data, const std::string& file) {
    return read_head(data, data.size(), file);
}

PresetFile read_preset(const std::filesystem::path& path) {
    // Nothing after the FIR block is read, so the file's start fits a buffer on the stack and
    // no 64 KiB allocation comes and goes with each file.
    std::array<std::uint8_t, PRS_FILE_LEN> room;
    const FileHead head = read_file_head(path, room);
    return read_head(ByteView(room.data(), head.read), head.size, path.string());
}

nlohmann::ordered_json parse(const std::filesystem::path& path) {
    return preset_record(read_preset(path));
}

nlohmann::ordered_json parse_bytes(ByteView data, const std::string& file) {
    return preset_record(read_preset_bytes(data, file));
}

}  // namespace d73
