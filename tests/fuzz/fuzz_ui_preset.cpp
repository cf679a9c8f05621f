// Fuzz entry for the page's preset shape into a preset file: any JSON either patches the
// seed template or is refused with an error; the file keeps its size, and what it holds
// then reads back.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "prs/file_bytes.hpp"
#include "prs/page_preset.hpp"
#include "prs/prs_error.hpp"
#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"
#include "prs/ui_preset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const d73::Bytes seed =
        d73::read_file_bytes(std::filesystem::path(D73_SOURCE_DIR) / "resources" / "00_base.prs");
    const auto ui = nlohmann::json::parse(data, data + size, nullptr, false);
    if (ui.is_discarded()) return 0;
    d73::PrsFile prs = d73::PrsFile::from_bytes(seed);
    try {
        d73::ui_to_prs(prs, ui);
    } catch (const std::exception&) {
        // A missing key, a value of the wrong kind or one without a file encoding.
    }
    if (prs.buf.size() != seed.size()) __builtin_trap();
    try {
        const auto file = d73::read_preset_bytes(prs.buf, "fuzz.prs");
        (void)d73::ui_preset(file.preset, file.preset_name);
    } catch (const d73::PrsError&) {
        __builtin_trap();  // a patched template must stay a preset file
    }
    return 0;
}
