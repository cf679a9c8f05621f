// Fuzz entry for filter text: any bytes are either refused with EqTextError or become a
// whole channel of bands on the unit's grid, whose export reads back as the same bands.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/vocab.hpp"
#include "prs/eq_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t count : {std::size_t{8}, std::size_t{9}}) {
        d73::EqTextImport got;
        try {
            got = d73::parse_eq_text(text, count);
        } catch (const d73::EqTextError&) {
            continue;
        }
        if (got.bands.size() != count) __builtin_trap();
        for (const auto& b : got.bands) {
            const bool on_grid = b.gain_db >= -12 && b.gain_db <= 12 && b.freq_hz >= 20 &&
                                 b.freq_hz <= 20000 && b.q >= 0.1 && b.q <= 25.5 &&
                                 d73::EQ_TYPE_NAMES.count(b.type);
            if (!on_grid) __builtin_trap();
        }
        if (d73::parse_eq_text(d73::eq_text(got.bands, "fuzz"), count).bands != got.bands)
            __builtin_trap();
    }
    return 0;
}
