// Fuzz entry for the reader and the writer: any bytes either decode or are refused with
// PrsError; a decoded preset prints, maps to the page's shape and writes back into its own
// file without touching anything beyond the buffer.

#include <cstddef>
#include <cstdint>

#include "prs/page_preset.hpp"
#include "prs/preset_record.hpp"
#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"
#include "prs/text_forms.hpp"
#include "tools/prs_inspect.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const d73::ByteView bytes(data, size);
    d73::PresetFile file;
    try {
        file = d73::read_preset_bytes(bytes, "fuzz.prs");
    } catch (const d73::PrsError&) {
        return 0;
    }
    const auto record = d73::preset_record(file);
    (void)d73::dump_json(record);
    (void)d73::tools::summary(file);
    (void)d73::ui_preset(file.preset, file.preset_name);
    d73::PrsFile prs = d73::PrsFile::from_bytes(d73::Bytes(bytes.begin(), bytes.end()));
    try {
        d73::apply_state(prs, file.preset);
    } catch (const std::exception&) {
        // Frequencies that decode to 0 Hz have no file value; the encoder refuses them.
    }
    if (prs.buf.size() != size) __builtin_trap();
    return 0;
}
