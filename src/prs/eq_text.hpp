#pragma once
// A channel's EQ as filter text, both ways. Reads what measurement programs write: the
// filter-settings export ("Filter  1: ON  PK  Fc  63.0 Hz  Gain  -7.80 dB  Q  2.500",
// "None" for unused filters, header lines around them) and equaliser configuration lines
// ("Preamp: -6 dB", "Filter: ON PK Fc 1000 Hz Gain -3 dB Q 1.41", "#" comments). Writes
// the configuration form, which reads back as the same bands. Pure: no I/O.
//
// Type words taken: PK, PEQ -> Peak; LS, LSC, LSQ, "LS 12dB" -> Lo-shelf and the HS forms
// -> Hi-shelf (Q 0.7 when none is given); LP, LPQ, "LP 12dB" -> LP-12 and the HP forms ->
// HP-12; LP1, "LP 6dB" -> LP-6 and HP1, "HP 6dB" -> HP-6; AP -> Allpass2, AP1 -> Allpass1.
// Notches, band-passes, first-order shelves and any other word refuse the whole text.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace d73 {

// A text that cannot become the channel's EQ; the message names the line.
struct EqTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One band as the unit holds it: values on the unit's grid, type a key of EQ_TYPE_NAMES.
struct EqTextBand {
    double gain_db = 0;
    double freq_hz = 0;
    double q = 0;
    int type = 0;
    bool bypass = false;

    bool operator==(const EqTextBand&) const = default;
};

struct EqTextImport {
    std::vector<EqTextBand> bands;   // every band of the channel, filters first in text order
    std::vector<std::string> notes;  // every value changed or assumed on the way
};

// The band a band without a filter takes: bypassed, Peak, 0 dB at 1 kHz, Q 0.7.
EqTextBand unused_eq_band();

// The bands of a channel with band_count bands (8 on an input, 9 on an output).
// EqTextError for empty text, text without filter lines, a type the unit lacks, more
// filters than bands, or a number that is not finite or not sensible.
EqTextImport parse_eq_text(std::string_view text, std::size_t band_count);

// The bands as configuration lines after a "# title" comment; bypassed bands as OFF.
// EqTextError for a type outside EQ_TYPE_NAMES or a value that is not finite.
std::string eq_text(const std::vector<EqTextBand>& bands, std::string_view title);

}  // namespace d73
