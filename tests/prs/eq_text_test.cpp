/*
 * Checks the conversion of EQ filter text to the bands of one channel with parse_eq_text, and back
 * to text with eq_text. The import tests pass the text with the channel's number of bands, then
 * compare the bands, the notes about assumed or moved values, or the message of the EqTextError
 * thrown. Expected bands hold values already brought to the unit's grids, so a filter at 1000 Hz
 * is expected at 1002.4 Hz. The export tests start from values on those grids, which lets a round
 * trip give equal bands and no notes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"
#include "prs/eq_text.hpp"

namespace d73 {
namespace {

// An output has 9 bands. The tests that stand for an input pass 8 instead.
constexpr std::size_t OUT_BANDS = 9;

// The tables name the types and look up their index here, so they do not depend on the order of
// the unit's list.
int type_of(const char* name) {
    return EQ_TYPE_INDEX.at(name);
}

// A band no filter line fills, written out: bypassed at 0 dB, Peak, 1002.4 Hz, Q 0.7.
const EqTextBand UNUSED{0.0, 1002.4, 0.7, 0, true};

// The whole note must match, its "line N:" prefix included; a part of a note does not count.
bool has_note(const EqTextImport& got, const std::string& note) {
    for (const auto& n : got.notes)
        if (n == note) return true;
    return false;
}

std::string notes_of(const EqTextImport& got) {
    std::string all;
    for (const auto& n : got.notes) all += "\n  " + n;
    return all;
}

// One filter line of either dialect to the band the unit will hold.
TEST(EqText, DialectLinesToBands) {
    const struct {
        const char* line;
        const char* type;
        // The values after clamping and rounding, not those written in the line. A pass or
        // all-pass filter has no gain in its line and gets 0. A bandwidth is turned into Q by
        // sqrt(2^N) / (2^N - 1), which gives 1.41 for one octave.
        double gain, freq, q;
        // True for a filter that is OFF. Such a filter still takes a band and keeps its gain,
        // frequency and Q.
        bool bypass;
        // A row can name one note, so a line that causes three clamps stands in the table three
        // times.
        const char* note;  // a note the line must give, "" for none
    } rows[] = {
        // The measurement program's export, its spacing as written.
        {"Filter  1: ON  PK       Fc   63.0 Hz  Gain  -7.80 dB  Q  2.500", "Peak", -7.8, 63.2, 2.5,
         false, ""},
        {"Filter  5: OFF PK       Fc   250 Hz  Gain  3.0 dB  Q  4.000", "Peak", 3, 251.8, 4, true,
         ""},
        // Configuration lines.
        {"Filter: ON PK Fc 1000 Hz Gain -3 dB Q 1.41", "Peak", -3, 1002.4, 1.4, false, ""},
        {"Filter 2: ON PEQ Fc 2000 Hz Gain 4.25 dB Q 0.707", "Peak", 4.2, 2000, 0.7, false, ""},
        {"filter: on pk fc 1 kHz gain 1dB q 1", "Peak", 1, 1002.4, 1, false, ""},
        {"Filter: ON PK Fc 1000 Hz Gain -3 dB BW Oct 1", "Peak", -3, 1002.4, 1.4, false,
         "line 1: bandwidth 1 octaves taken as Q 1.41"},
        // Shelves: LS and LSC alike, with or without Q, and the 12 dB slope form.
        {"Filter 3: ON LS Fc 100 Hz Gain 5 dB", "Lo-shelf", 5, 100.2, 0.7, false,
         "line 1: LS without Q takes Q 0.7"},
        {"Filter 4: ON LSC Fc 100 Hz Gain 5 dB Q 0.9", "Lo-shelf", 5, 100.2, 0.9, false, ""},
        {"Filter: ON LSC Fc 100 Hz Gain 5 dB", "Lo-shelf", 5, 100.2, 0.7, false,
         "line 1: LSC without Q takes Q 0.7"},
        {"Filter: ON LS 12dB Fc 100 Hz Gain -2 dB", "Lo-shelf", -2, 100.2, 0.7, false,
         "line 1: LS without Q takes Q 0.7"},
        {"Filter: ON HS Fc 8000 Hz Gain -4 dB", "Hi-shelf", -4, 7962.1, 0.7, false,
         "line 1: HS without Q takes Q 0.7"},
        {"Filter: ON HSC Fc 8000 Hz Gain -4 dB Q 1.2", "Hi-shelf", -4, 7962.1, 1.2, false, ""},
        {"Filter: ON HS 12 dB Fc 8000 Hz Gain -4 dB", "Hi-shelf", -4, 7962.1, 0.7, false,
         "line 1: HS without Q takes Q 0.7"},
        // Pass filters: second order by default, first order as LP1/HP1 or a 6 dB slope.
        {"Filter: ON LP Fc 10000 Hz", "LP-12", 0, 10023.7, 0.7, false,
         "line 1: LP without Q takes Q 0.7"},
        {"Filter: ON LPQ Fc 10000 Hz Q 0.5", "LP-12", 0, 10023.7, 0.5, false, ""},
        {"Filter: ON LP 12dB Fc 10000 Hz Q 0.6", "LP-12", 0, 10023.7, 0.6, false, ""},
        {"Filter: ON HP Fc 30 Hz", "HP-12", 0, 30.3, 0.7, false,
         "line 1: HP without Q takes Q 0.7"},
        {"Filter: ON HPQ Fc 30 Hz Q 1.1", "HP-12", 0, 30.3, 1.1, false, ""},
        {"Filter: ON LP1 Fc 10000 Hz", "LP-6", 0, 10023.7, 0.7, false, ""},
        {"Filter: ON LP 6dB Fc 10000 Hz", "LP-6", 0, 10023.7, 0.7, false, ""},
        {"Filter: ON HP1 Fc 30 Hz", "HP-6", 0, 30.3, 0.7, false, ""},
        {"Filter: OFF HP 6dB Fc 30 Hz", "HP-6", 0, 30.3, 0.7, true, ""},
        {"Filter: ON AP Fc 500 Hz Q 2", "Allpass2", 0, 502.4, 2, false, ""},
        {"Filter: ON AP Fc 500 Hz", "Allpass2", 0, 502.4, 0.7, false,
         "line 1: AP without Q takes Q 0.7"},
        {"Filter: ON AP1 Fc 500 Hz", "Allpass1", 0, 502.4, 0.7, false, ""},
        // More decimals than the unit keeps, decimal commas, attached units.
        {"Filter: ON PK Fc 1234.5678 Hz Gain -3.14159 dB Q 2.71828", "Peak", -3.1, 1233.2, 2.7,
         false, ""},
        {"Filter  1: ON  PK  Fc  63,0 Hz  Gain  -7,80 dB  Q  2,500", "Peak", -7.8, 63.2, 2.5, false,
         ""},
        {"Filter: ON PK Fc 63Hz Gain +2dB Q 3", "Peak", 2, 63.2, 3, false, ""},
        // Clamps into 20 Hz-20 kHz, +-12 dB, Q 0.1-25.5.
        {"Filter: ON PK Fc 25000 Hz Gain -15 dB Q 30", "Peak", -12, 20000, 25.5, false,
         "line 1: frequency 25000 Hz clamped to 20000 Hz"},
        {"Filter: ON PK Fc 25000 Hz Gain -15 dB Q 30", "Peak", -12, 20000, 25.5, false,
         "line 1: gain -15 dB clamped to -12 dB"},
        {"Filter: ON PK Fc 25000 Hz Gain -15 dB Q 30", "Peak", -12, 20000, 25.5, false,
         "line 1: Q 30 clamped to 25.5"},
        {"Filter: ON PK Fc 10 Hz Gain 13 dB Q 0.04", "Peak", 12, 20, 0.1, false,
         "line 1: frequency 10 Hz clamped to 20 Hz"},
        {"Filter: ON PK Fc 10 Hz Gain 13 dB Q 0.04", "Peak", 12, 20, 0.1, false,
         "line 1: gain 13 dB clamped to 12 dB"},
        {"Filter: ON PK Fc 10 Hz Gain 13 dB Q 0.04", "Peak", 12, 20, 0.1, false,
         "line 1: Q 0.04 clamped to 0.1"},
        // At the grid's ends without a clamp.
        {"Filter: ON PK Fc 20 Hz Gain 12 dB Q 25.5", "Peak", 12, 20, 25.5, false, ""},
    };
    for (const auto& r : rows) {
        const auto got = parse_eq_text(r.line, OUT_BANDS);
        // The channel comes back with its full number of bands however few filters the text has.
        // This must hold before the indexing below, hence ASSERT.
        ASSERT_EQ(got.bands.size(), OUT_BANDS) << r.line;
        const EqTextBand want{r.gain, r.freq, r.q, type_of(r.type), r.bypass};
        EXPECT_EQ(got.bands[0], want)
            << r.line << ": got " << got.bands[0].gain_db << " dB " << got.bands[0].freq_hz
            << " Hz Q " << got.bands[0].q << " type " << got.bands[0].type;
        // One filter fills band 1, so the remaining bands are reported as a single range, 2-9.
        const std::string unused =
            "bands 2-9: no filter for them, bypassed at 0 dB (Peak, 1002.4 Hz, Q 0.7)";
        // An empty string has its terminating NUL as first character, which makes this test false.
        // Rows with a note check that it is present and allow others beside it; rows without one
        // check the full list, less the grid notes.
        if (*r.note) {
            EXPECT_TRUE(has_note(got, r.note)) << r.line << notes_of(got);
            EXPECT_TRUE(has_note(got, unused)) << r.line << notes_of(got);
        } else {
            // No note of the line's own beyond a value the grid moves (tested with the
            // configuration lines): a spurious one (a clamp at the grid's end) fails.
            std::vector<std::string> own;
            // Most frequencies in the table are off the grid and bring a note of this kind, such
            // as 63 Hz moved to 63.2. Dropping those leaves the notes that would be wrong for a
            // plain line.
            for (const auto& note : got.notes)
                if (note.find("the unit's nearest") == std::string::npos) own.push_back(note);
            EXPECT_EQ(own, std::vector<std::string>{unused}) << r.line << notes_of(got);
        }
        // The filter must touch band 1 alone; the filler must be the same whatever the line said.
        for (std::size_t b = 1; b < OUT_BANDS; ++b) EXPECT_EQ(got.bands[b], UNUSED) << r.line;
    }
}

// A whole export of the measurement program: header lines, None filters skipped, filters
// filling the bands in file order whatever their numbers.
TEST(EqText, MeasurementExportFillsBandsInOrder) {
    const char* text =
        "Filter Settings file\r\n"
        "\r\n"
        "Room EQ V5.20\r\n"
        "Dated: 15 Dec 2026 19:00:00\r\n"
        "\r\n"
        "Notes:\r\n"
        "\r\n"
        "Equaliser: Generic\r\n"
        "Average 1\r\n"
        "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -7.80 dB  Q  2.500\r\n"
        "Filter  2: None\r\n"
        "Filter  3: ON  LS       Fc   100 Hz  Gain  3.0 dB\r\n"
        "Filter  4: OFF PK       Fc   250 Hz  Gain  3.0 dB  Q  4.000\r\n"
        "Filter  5: ON  None\r\n"
        "Filter  6: ON  HP       Fc   30 Hz\r\n";
    const auto got = parse_eq_text(text, 8);
    ASSERT_EQ(got.bands.size(), 8u);
    // Bands follow the order of the filters that are in use. Filter 2 is None and takes no band,
    // so filter 3 lands in the second band, filter 4 in the third and filter 6 in the fourth.
    EXPECT_EQ(got.bands[0], (EqTextBand{-7.8, 63.2, 2.5, type_of("Peak"), false}));
    EXPECT_EQ(got.bands[1], (EqTextBand{3, 100.2, 0.7, type_of("Lo-shelf"), false}));
    EXPECT_EQ(got.bands[2], (EqTextBand{3, 251.8, 4, type_of("Peak"), true}));
    EXPECT_EQ(got.bands[3], (EqTextBand{0, 30.3, 0.7, type_of("HP-12"), false}));
    for (std::size_t b = 4; b < 8; ++b) EXPECT_EQ(got.bands[b], UNUSED);
    EXPECT_EQ(got.notes,
              (std::vector<std::string>{
                  "line 12: LS without Q takes Q 0.7", "line 15: HP without Q takes Q 0.7",
                  "line 10: frequency 63 Hz \u2192 63.2 Hz, the unit's nearest",
                  "line 12: frequency 100 Hz \u2192 100.2 Hz, the unit's nearest",
                  "line 13: frequency 250 Hz \u2192 251.8 Hz, the unit's nearest",
                  "line 15: frequency 30 Hz \u2192 30.3 Hz, the unit's nearest",
                  "bands 5-8: no filter for them, bypassed at 0 dB (Peak, 1002.4 Hz, Q 0.7)"}));

    // Only unused filters: a flat channel, every band bypassed.
    const auto flat = parse_eq_text("Filter  1: None\nFilter  2: None\n", 8);
    // A None line still counts as a filter line. Without that, this text would be refused with "no
    // filter lines".
    EXPECT_EQ(flat.bands, std::vector<EqTextBand>(8, UNUSED));
}

TEST(EqText, ConfigurationLinesNotePreampAndSkipComments) {
    // The text opens with a UTF-8 byte order mark right before the first comment sign. The hex
    // escape ends there because '#' is not a hex digit; a letter from a to f in that place would
    // be read as part of it. "Channel: all" passes without a note, whereas a single channel such
    // as "Channel: L" is refused in the next test.
    const char* text =
        "\xEF\xBB\xBF# written by an auto-EQ tool\n"
        "Preamp: -6.3 dB\n"
        "Channel: all\n"
        "Filter 1: ON LSC Fc 105 Hz Gain 6.2 dB Q 0.70  # bass\n"
        "Filter 2: ON PK Fc 1000 Hz Gain -3 dB Q 1.41\n"
        "Filter 3: ON PK Fc 3000 Hz Gain 2 dB Q 2\n"
        "Filter 4: ON PK Fc 5000 Hz Gain 2 dB Q 2\n"
        "Filter 5: ON PK Fc 6000 Hz Gain 2 dB Q 2\n"
        "Filter 6: ON PK Fc 7000 Hz Gain 2 dB Q 2\n"
        "Filter 7: ON PK Fc 8000 Hz Gain 2 dB Q 2\n"
        "Filter 8: ON HSC Fc 10000 Hz Gain -2 dB Q 0.7\n"
        "Filter 9: OFF PK Fc 12000 Hz Gain 1 dB Q 1\n";
    const auto got = parse_eq_text(text, OUT_BANDS);
    ASSERT_EQ(got.bands.size(), OUT_BANDS);
    EXPECT_EQ(got.bands[0].type, type_of("Lo-shelf"));
    EXPECT_EQ(got.bands[7].type, type_of("Hi-shelf"));
    // The ninth filter is OFF and still fills the last band, which is why no range of unused bands
    // is noted.
    EXPECT_TRUE(got.bands[8].bypass);
    // A value the unit's grid moves by more than the page's one decimal is named; gain
    // and Q on their grids of 0.1 are not. All bands used: no note for unused ones.
    EXPECT_EQ(got.notes,
              (std::vector<std::string>{
                  "line 2: preamp -6.3 dB not applied; set the channel's gain for it if wanted",
                  "line 5: frequency 1000 Hz \u2192 1002.4 Hz, the unit's nearest",
                  "line 6: frequency 3000 Hz \u2192 3027.1 Hz, the unit's nearest",
                  "line 7: frequency 5000 Hz \u2192 5023.8 Hz, the unit's nearest",
                  "line 8: frequency 6000 Hz \u2192 6039.9 Hz, the unit's nearest",
                  "line 9: frequency 7000 Hz \u2192 6934.7 Hz, the unit's nearest",
                  "line 10: frequency 8000 Hz \u2192 7962.1 Hz, the unit's nearest",
                  "line 11: frequency 10000 Hz \u2192 10023.7 Hz, the unit's nearest",
                  "line 12: frequency 12000 Hz \u2192 12051.2 Hz, the unit's nearest"}));
}

// Each refusal names what is wrong; nothing is half taken.
TEST(EqText, RefusalsNameTheLine) {
    // Ten valid filters, so that their number is the one thing wrong. Cutting the text before
    // "Filter 10" gives nine, one too many for a channel of 8 bands.
    const std::string ten = [] {
        std::string t;
        for (int i = 1; i <= 10; ++i)
            t += "Filter " + std::to_string(i) + ": ON PK Fc 100 Hz Gain 1 dB Q 1\n";
        return t;
    }();
    // Several rows mark the border between a refusal and a clamp: a gain of 5000 dB, a frequency
    // of 0 Hz and Q 0 are refused, while 13 dB, 10 Hz and Q 0.04 were clamped with a note above.
    // Exactly three digits after a lone separator make a frequency ambiguous, as in 12.500; Q
    // 2.500 in the first table is read as 2.5, and 1234.5678 Hz is taken too.
    const struct {
        std::string text;
        std::size_t bands;
        // A part of the message is enough. Some rows give it with the line number and the quoted
        // line, others just the reason.
        const char* error;
    } rows[] = {
        {"", OUT_BANDS, "no filter text"},
        {" \r\n\t\n", OUT_BANDS, "no filter text"},
        {"hello world\nthis is: not a filter", OUT_BANDS, "no filter lines"},
        {"Preamp: -6 dB\n# nothing else", OUT_BANDS, "no filter lines"},
        {"\x01\x02\xff\xfe junk", OUT_BANDS, "no filter lines"},
        {ten, OUT_BANDS, "the text has 10 filters; this channel has 9 bands"},
        {ten.substr(0, ten.rfind("Filter 10")), 8,
         "the text has 9 filters; this channel has 8 bands"},
        {"Filter 1: ON NO Fc 100 Hz Q 5", OUT_BANDS,
         "line 1 \"Filter 1: ON NO Fc 100 Hz Q 5\": a notch filter; the unit's EQ has none"},
        {"Filter: ON BP Fc 100 Hz Q 5", OUT_BANDS,
         "line 1 \"Filter: ON BP Fc 100 Hz Q 5\": a band-pass filter; the unit's EQ has none"},
        {"Filter: ON LS 6dB Fc 100 Hz Gain 3 dB", OUT_BANDS,
         "a first-order shelf (6 dB per octave); the unit's shelves are second order"},
        {"Filter: ON HS 6dB Fc 100 Hz Gain 3 dB", OUT_BANDS, "a first-order shelf"},
        {"Filter: ON HSC 9dB Fc 100 Hz Gain 3 dB", OUT_BANDS, "a shelf of 9 dB per octave"},
        {"Filter: ON LP 24dB Fc 100 Hz", OUT_BANDS, "a pass filter of 24 dB per octave"},
        {"Filter: ON MODAL Fc 40 Hz Gain -5 dB Q 4", OUT_BANDS, "unknown filter type 'MODAL'"},
        {"Filter: ON Fc 40 Hz Gain -5 dB Q 4", OUT_BANDS, "unknown filter type 'FC'"},
        {"Filter: MAYBE PK Fc 40 Hz Gain -5 dB Q 4", OUT_BANDS,
         "a filter is ON, OFF or None, not 'MAYBE'"},
        {"Filter: ON PK Fc nan Hz Gain 1 dB Q 1", OUT_BANDS,
         "frequency 'nan' is not a finite number"},
        {"Filter: ON PK Fc 100 Hz Gain -inf dB Q 1", OUT_BANDS,
         "gain '-inf' is not a finite number"},
        {"Filter: ON PK Fc 0 Hz Gain 1 dB Q 1", OUT_BANDS, "frequency 0 is not a usable value"},
        {"Filter: ON PK Fc 1e300 Hz Gain 1 dB Q 1", OUT_BANDS,
         "frequency 1e+300 is not a usable value"},
        {"Filter: ON PK Fc 100 Hz Gain 5000 dB Q 1", OUT_BANDS, "gain 5000 is not a usable value"},
        {"Filter: ON PK Fc 100 Hz Gain 1 dB Q -1", OUT_BANDS, "Q -1 is not a usable value"},
        {"Filter: ON PK Fc 100 Hz Gain 1 dB Q 0", OUT_BANDS, "Q 0 is not a usable value"},
        {"Filter: ON PK Fc abc Hz Gain 1 dB Q 1", OUT_BANDS, "cannot read frequency 'abc'"},
        // A thousand with a group separator reads two ways; mixed separators are named.
        {"Filter: ON PK Fc 1,000 Hz Gain 1 dB Q 1", OUT_BANDS,
         "frequency '1,000' is ambiguous: it may mean 1000 or 1; write it without a thousands "
         "separator (1000) or with a decimal point and fewer decimals"},
        {"Filter: ON PK Fc 12.500 Hz Gain 1 dB Q 1", OUT_BANDS, "frequency '12.500' is ambiguous"},
        {"Filter: ON PK Fc -1.000 Hz Gain 1 dB Q 1", OUT_BANDS, "frequency '-1.000' is ambiguous"},
        {"Filter: ON PK Fc 1.000,5 Hz Gain 1 dB Q 1", OUT_BANDS,
         "cannot read frequency '1.000,5': write numbers without thousands separators, with a "
         "decimal point (1000.5)"},
        {"Filter: ON PK Fc 100 Hz Gain 1 dB", OUT_BANDS, "PK without a Q"},
        {"Filter: ON LS Fc 100 Hz Q 1", OUT_BANDS, "LS without a gain"},
        {"Filter: ON PK Gain 1 dB Q 1", OUT_BANDS, "a filter without a frequency (Fc)"},
        {"Filter: ON PK Fc 100 Hz Fc 200 Hz Gain 1 dB Q 1", OUT_BANDS, "FC given twice"},
        {"Filter: ON PK Fc 100 Hz Gain 1 dB Q 1 T60 4", OUT_BANDS, "unknown setting 'T60'"},
        {"Filter 3 ON PK Fc 100 Hz Gain 1 dB Q 1", OUT_BANDS,
         "a filter line needs a colon after its number"},
        {"Channel: L\nFilter: ON PK Fc 100 Hz Gain 1 dB Q 1", OUT_BANDS,
         "line 1 \"Channel: L\": 'Channel' is a command"},
        {"GraphicEQ: 25 0; 40 0", OUT_BANDS, "'GraphicEQ' is a command this import does not take"},
        {"Preamp: loud\nFilter: ON PK Fc 100 Hz Gain 1 dB Q 1", OUT_BANDS,
         "cannot read preamp 'loud'"},
        {"# header\n\nFilter: ON PK Fc 100 Hz Gain 1 dB Q 1\nFilter: ON NO Fc 1 kHz", OUT_BANDS,
         "line 4 \"Filter: ON NO Fc 1 kHz\""},
    };
    for (const auto& r : rows) {
        try {
            const auto got = parse_eq_text(r.text, r.bands);
            // Reached when the text was accepted, which would otherwise let the row pass
            // unnoticed. An exception of another type is not caught below and fails the test as
            // well.
            ADD_FAILURE() << "taken: " << r.text;
        } catch (const EqTextError& e) {
            EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos)
                << r.text << "\n  gave: " << e.what();
        }
    }
}

// What export writes, import reads back as the same bands, for every type and the grid's ends.
TEST(EqText, ExportThenImportGivesTheSameBands) {
    // Bands are built from raw steps so that their values lie exactly on the unit's grids. A value
    // between two steps would be moved on import, and the round trip would neither match nor stay
    // free of notes.
    const auto band = [](long long gain_raw, long long freq_raw, long long q_raw, int type,
                         bool bypass) {
        return EqTextBand{eq_gain_raw_to_db(gain_raw), freq_raw_to_hz(freq_raw), q_raw_to_q(q_raw),
                          type, bypass};
    };
    // The first channel holds the types in order with values inside the ranges: gain steps 90 to
    // 146, frequency steps 20 to 268, Q steps 1 to 233. The second holds them in reverse at the
    // limits: gain cycles through steps 120, 0 and 240, that is 0, -12 and +12 dB, while frequency
    // and Q switch between their highest and lowest steps, 20000 Hz with Q 25.5 and 20 Hz with Q
    // 0.1.
    std::vector<std::vector<EqTextBand>> channels(2);
    for (int type = 0; type < 9; ++type) {
        channels[0].push_back(
            band(90 + 7 * type, 20 + 31 * type, 1 + 29 * type, type, type % 2 == 1));
        // A pass filter with no gain, and the ends of every range.
        channels[1].push_back(band(type % 3 == 0   ? 120
                                   : type % 3 == 1 ? 0
                                                   : 240,
                                   type % 2 ? 0 : 300, type % 2 ? 1 : 255, 8 - type,
                                   type % 2 == 0));
    }
    // The loop above counts to a fixed 9. If the list of types grows, this fails and shows that
    // the loop has to grow with it.
    ASSERT_EQ(EQ_TYPE_NAMES.size(), 9u) << "every type of the unit is in the list";
    for (const auto& bands : channels) {
        const std::string text = eq_text(bands, "D73 EQ of output 1");
        const auto back = parse_eq_text(text, bands.size());
        EXPECT_EQ(back.bands, bands) << text;
        // No notes means that nothing was assumed, moved or left unused. The export therefore has
        // to write Q for the pass filters too, first-order ones included: import would put 0.7 in
        // place of a Q that is missing.
        EXPECT_TRUE(back.notes.empty()) << text << notes_of(back);
    }
    // Fewer bands, as on an input.
    std::vector<EqTextBand> input(channels[0].begin(), channels[0].begin() + 8);
    // Eight bands on both sides; with 9 on import, the last one would come back as an unused
    // filler.
    EXPECT_EQ(parse_eq_text(eq_text(input, "input"), 8).bands, input);
}

TEST(EqText, ExportWritesConfigurationLines) {
    const std::vector<EqTextBand> bands = {{-3, 1002.4, 1.4, type_of("Peak"), false},
                                           {0, 100.2, 0.7, type_of("Lo-shelf"), true},
                                           {0, 30.3, 0.7, type_of("HP-12"), false},
                                           {1.5, 10023.7, 0.7, type_of("LP-6"), false}};
    // The title becomes a comment line, which import skips. A shelf is written with its gain even
    // at 0 dB, because import refuses a shelf without one. The high-pass at 0 dB leaves it out,
    // since import takes a missing gain there as 0, but the low-pass keeps its 1.5 dB, which would
    // otherwise be lost.
    EXPECT_EQ(eq_text(bands, "D73 EQ of input 2"),
              "# D73 EQ of input 2\n"
              "Filter 1: ON PK Fc 1002.4 Hz Gain -3 dB Q 1.4\n"
              "Filter 2: OFF LSC Fc 100.2 Hz Gain 0 dB Q 0.7\n"
              "Filter 3: ON HPQ Fc 30.3 Hz Q 0.7\n"
              "Filter 4: ON LP1 Fc 10023.7 Hz Gain 1.5 dB Q 0.7\n");
    // Types run from 0 to 8, so 9 is the first index without a name to write.
    EXPECT_THROW(eq_text({{0, 1000, 1, 9, false}}, "t"), EqTextError);
    // A value that is not a number has no text that import would accept, so the export refuses it
    // with the same exception type.
    EXPECT_THROW(eq_text({{0, std::nan(""), 1, 0, false}}, "t"), EqTextError);
}

}  // namespace
}  // namespace d73
