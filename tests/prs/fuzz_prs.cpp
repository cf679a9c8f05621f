// Fuzz entry for the reader and the writer: any bytes either decode or are refused with
// PrsError; a decoded record prints, maps to the page's shape and writes back into its own
// file without touching anything beyond the buffer.

#include <cstddef>
#include <cstdint>

#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"
#include "prs/text_forms.hpp"
#include "prs/ui_preset.hpp"
#include "tools/prs_inspect.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const d73::ByteView bytes(data, size);
    nlohmann::ordered_json record;
    try {
        record = d73::parse_bytes(bytes, "fuzz.prs");
    } catch (const d73::PrsError&) {
        return 0;
    }
    (void)d73::dump_json(record);
    (void)d73::tools::summary(record);
    (void)d73::prs_to_ui(record);
    d73::PrsFile prs = d73::PrsFile::from_bytes(d73::Bytes(bytes.begin(), bytes.end()));
    try {
        d73::apply_state(prs, record);
    } catch (const std::exception&) {
        // Frequencies that decode to 0 Hz have no file value; the encoder refuses them.
    }
    if (prs.buf.size() != size) __builtin_trap();
    return 0;
}
