/*
 * Reads filter settings written as text into EQ bands the unit can hold, and writes bands back as
 * such text. parse_eq_text goes line by line and hands filter lines to _filter, which splits them
 * into tokens, maps the type word and checks each number. The filters stay as typed until all
 * lines are read and their count fits; _on_grid then rounds and clamps them. What was assumed or
 * changed on the way is collected as notes, while what cannot be used throws EqTextError, for line
 * errors with the line's number and text. eq_text is the way back and uses words the reader
 * accepts.
 */
#include "prs/eq_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "protocol/vocab.hpp"

namespace d73 {
namespace {

// The unit's EQ grid, as raw values of its encodings: 20 Hz-20 kHz, +-12 dB, Q 0.1-25.5.
constexpr long long FREQ_RAW_MAX = 300;
// Raw gain starts at 0 for the lowest value and has 0 dB in the middle, so the top is twice the
// zero point.
constexpr long long GAIN_RAW_MAX = 2 * EQ_GAIN_ZERO;
// Raw 0 is left out: a Q too small for the grid is held at 1.
constexpr long long Q_RAW_MIN = 1;
constexpr long long Q_RAW_MAX = 255;

// Numbers beyond these are no filter setting but a broken file.
constexpr double FREQ_SANE_MAX = 1e6;
// A value between the unit's range and these limits is clamped with a note, one beyond them is
// refused: a gain of 20 dB becomes 12 dB, a gain of 2000 dB stops the import.
constexpr double GAIN_SANE_MAX = 1000;
constexpr double Q_SANE_MAX = 1000;
constexpr double BW_SANE_MAX = 100;

// Stands in for a Q the text leaves out, where the type allows that, and fills the unused bands.
constexpr double DEFAULT_Q = 0.7;
constexpr double UNUSED_FREQ_HZ = 1000;

// The name must be spelled as in the table; at() throws std::out_of_range for any other.
int _type(const char* name) {
    return EQ_TYPE_INDEX.at(name);
}

// Changes bytes one for one, so the result has the length of the input. _slope and _with_unit rely
// on this when they find a unit in the upper-case copy and cut it from the original. The cast is
// needed because toupper is undefined for negative char values.
std::string _upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool _space(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Also drops carriage returns, which remain at the end of each line when a text with CRLF line
// ends is split at the line feed.
std::string_view _trim(std::string_view s) {
    while (!s.empty() && (_space(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (_space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The tokens are views into the given text, which must outlive them. Repeated blanks produce no
// empty tokens, and a blank text gives an empty list.
std::vector<std::string_view> _tokens(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && _space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !_space(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// A decimal number, with a point or a single decimal comma; none for anything else.
std::optional<double> _number(std::string_view token) {
    std::string s(token);
    // The comma is taken as a decimal sign only when it is the sole separator: "1,41" reads as
    // 1.41, while "1,000.5" keeps its comma and is rejected below.
    if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1)
        s[s.find(',')] = '.';
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // from_chars does not accept a leading plus sign.
    if (begin != end && *begin == '+') ++begin;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    // The whole token must be used up, so "3dB" is no number here; attached units have to be cut
    // off beforehand.
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return v;
}

// The text a message quotes: the line as written, cut when long.
std::string _quoted(std::string_view line) {
    constexpr std::size_t MAX = 80;
    std::string s(line.substr(0, MAX));
    if (line.size() > MAX) s += "...";
    return "\"" + s + "\"";
}

// Carries a line's number and text through the parsing functions, so that each refusal names its
// place. The text is only a view and must outlive the object.
class LineError {
  public:
    LineError(std::size_t number, std::string_view text)
        : where_("line " + std::to_string(number)), text_(text) {}
    // Being noreturn, it lets callers go on without a check and end a function such as _type_word
    // without a return.
    [[noreturn]] void fail(const std::string& why) const {
        throw EqTextError(where_ + " " + _quoted(text_) + ": " + why);
    }
    const std::string& where() const { return where_; }

  private:
    std::string where_;
    std::string_view text_;
};

// "1,000" and "1.000": a thousand with a group separator, or one with a decimal comma or
// point. One separator, one to three digits before it (not a lone 0) and three after.
bool _ambiguous(std::string_view token) {
    // A sign does not count among the digits before the separator.
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
    const auto sep = token.find_first_of(".,");
    if (sep == std::string_view::npos ||
        token.find_first_of(".,", sep + 1) != std::string_view::npos)
        return false;
    const std::string_view whole = token.substr(0, sep), part = token.substr(sep + 1);
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // "1,000" splits into "1" and "000" and is ambiguous, as is "12.345". "0.125" is not because
    // of its leading 0, nor is "1000.5" with one digit after the point. The size test must come
    // before front(), which needs a character.
    return whole.size() >= 1 && whole.size() <= 3 && whole.front() != '0' && part.size() == 3 &&
           digits(whole) && digits(part);
}

// A number token, refused unless finite and within (lo, hi] (lo excluded when open). Where
// `grouped` a thousand may be written with a separator (frequencies in Hz): such a number
// is refused, since it reads two ways. Elsewhere a value of a thousand means nothing to an
// EQ band, so "2.500" is read as the decimal it is.
double _value(const LineError& at, std::string_view key, std::string_view token, double lo,
              double hi, bool open_lo, bool grouped = false) {
    const std::string quoted = std::string(key) + " '" + std::string(token) + "'";
    // For "1,000" the message offers 1000, with the separator erased, and 1, as _number reads it.
    // _number cannot fail here, since _ambiguous has already found digits around a single
    // separator.
    if (grouped && _ambiguous(token)) {
        std::string plain(token);
        plain.erase(plain.find_first_of(".,"), 1);
        at.fail(quoted + " is ambiguous: it may mean " + plain + " or " +
                number_text(*_number(token)) + "; write it without a thousands separator (" +
                plain + ") or with a decimal point and fewer decimals");
    }
    // A token with both a point and a comma gets its own message, because a thousands separator is
    // the likely cause.
    const auto v = _number(token);
    if (!v && std::string_view(token).find_first_of('.') != std::string_view::npos &&
        std::string_view(token).find_first_of(',') != std::string_view::npos)
        at.fail("cannot read " + quoted +
                ": write numbers without thousands separators, with a decimal point (1000.5)");
    if (!v) at.fail("cannot read " + quoted);
    // from_chars also reads "inf" and "nan". This test must precede the range test, as every
    // comparison with a NaN is false and it would pass as in range.
    if (!std::isfinite(*v))
        at.fail(std::string(key) + " '" + std::string(token) + "' is not a finite number");
    // With open_lo the lower limit itself is refused: a frequency of 0 fails, while a gain of
    // exactly -1000 dB is still a number in range.
    const bool low = open_lo ? *v <= lo : *v < lo;
    if (low || *v > hi)
        at.fail(std::string(key) + " " + number_text(*v) + " is not a usable value");
    return *v;
}

// What a type word means to _filter: the unit's type, and which settings may not be missing.
struct TypeWord {
    int type = -1;
    bool needs_gain = false;  // a peak or shelf means nothing without one
    bool needs_q = false;     // a peak cannot be drawn without one
    // Set where a missing Q is replaced with a note. The first-order types take the default
    // silently.
    bool default_q_noted = false;
};

// The unit's type for a type word and its slope in dB per octave, or a refusal.
TypeWord _type_word(const LineError& at, const std::string& word, std::optional<double> slope) {
    // False when no slope was given, so a test for "some other slope" must ask for the slope as
    // well. slope_text below reads the value and may be called only when there is one.
    const auto slope_is = [&](double s) { return slope && *slope == s; };
    const auto slope_text = [&] { return number_text(*slope) + " dB per octave"; };
    if (word == "PK" || word == "PEQ") {
        if (slope) at.fail("a peak takes no slope");
        return {_type("Peak"), true, true, false};
    }
    const bool low_shelf = word == "LS" || word == "LSC" || word == "LSQ";
    const bool high_shelf = word == "HS" || word == "HSC" || word == "HSQ";
    if (low_shelf || high_shelf) {
        // Has to stand before the general test, which would refuse 6 dB too but with the less
        // exact message.
        if (slope_is(6))
            at.fail("a first-order shelf (6 dB per octave); the unit's shelves are second order");
        if (slope && !slope_is(12))
            at.fail("a shelf of " + slope_text() + "; the unit's shelves are second order (12 dB)");
        return {_type(low_shelf ? "Lo-shelf" : "Hi-shelf"), true, false, true};
    }
    const bool low_pass = word == "LP" || word == "LPQ" || word == "LP1";
    const bool high_pass = word == "HP" || word == "HPQ" || word == "HP1";
    if (low_pass || high_pass) {
        const bool first_order = word.back() == '1';
        if (first_order && slope && !slope_is(6))
            at.fail(word + " is first order, not " + slope_text());
        // Must come before the 6 dB case below, or "LPQ 6 dB" would pass as a first-order filter.
        if (word.back() == 'Q' && slope && !slope_is(12))
            at.fail(word + " is second order, not " + slope_text());
        // "LP1" and "LP 6 dB" both end here; a plain "LP" and "LP 12 dB" go on to the second-order
        // type.
        if (first_order || slope_is(6))
            return {_type(low_pass ? "LP-6" : "HP-6"), false, false, false};
        if (slope && !slope_is(12))
            at.fail("a pass filter of " + slope_text() +
                    "; the unit's EQ has 6 and 12 dB (the crossover has steeper ones)");
        return {_type(low_pass ? "LP-12" : "HP-12"), false, false, true};
    }
    // None of the types from here on takes a slope, so one is refused before the word itself is
    // looked at.
    if (slope) at.fail(word + " takes no slope");
    if (word == "AP") return {_type("Allpass2"), false, false, true};
    if (word == "AP1") return {_type("Allpass1"), false, false, false};
    // Known filter kinds the unit lacks are named as such, to set them apart from a misspelled
    // word.
    if (word == "NO" || word == "NOTCH") at.fail("a notch filter; the unit's EQ has none");
    if (word == "BP" || word == "BPQ") at.fail("a band-pass filter; the unit's EQ has none");
    if (word == "LS1" || word == "HS1")
        at.fail("a first-order shelf; the unit's shelves are second order");
    at.fail("unknown filter type '" + word + "'");
}

// A slope such as "12dB" or "12 dB" at tokens[i]; advances i past it.
std::optional<double> _slope(const LineError& at, const std::vector<std::string_view>& tokens,
                             std::size_t& i) {
    // The index moves only when a slope is found. In "LS 12dB Fc 80 Hz" the token "12dB" is used
    // up; in "LS Fc 80 Hz" the index stays on "Fc" for the settings loop.
    if (i >= tokens.size()) return std::nullopt;
    const std::string token = _upper(tokens[i]);
    // The length test keeps out a bare "dB", which would leave no digits.
    if (token.size() > 2 && token.ends_with("DB")) {
        ++i;
        return _value(at, "slope", std::string_view(tokens[i - 1]).substr(0, token.size() - 2), 0,
                      1000, true);
    }
    // Both tokens are checked before either is taken, so a number without "dB" after it is left
    // for the settings loop, which refuses it.
    if (_number(tokens[i]) && i + 1 < tokens.size() && _upper(tokens[i + 1]) == "DB") {
        i += 2;
        return _value(at, "slope", tokens[i - 2], 0, 1000, true);
    }
    return std::nullopt;
}

// A value with an optional unit, either apart ("63.0 Hz") or attached ("63Hz").
double _with_unit(const LineError& at, std::string_view key,
                  const std::vector<std::string_view>& tokens, std::size_t& i,
                  std::string_view unit, double lo, double hi, bool open_lo) {
    // Leaves the index behind the value and its unit, if there is one. A missing unit is accepted
    // and read as the given one.
    if (i >= tokens.size()) at.fail(std::string(key) + " without a value");
    std::string_view token = tokens[i++];
    double scale = 1;
    const std::string upper = _upper(token);
    const std::string unit_upper = _upper(unit);
    // Tested before plain Hz, since "2kHz" also ends in "Hz" and would otherwise leave "2k".
    if (unit == "Hz" && upper.ends_with("KHZ")) {
        token.remove_suffix(3);
        scale = 1000;
    } else if (upper.size() > unit.size() && upper.ends_with(unit_upper)) {
        token.remove_suffix(unit.size());
    } else if (i < tokens.size()) {
        // A following token that is no unit is the next setting's key and is not consumed.
        const std::string next = _upper(tokens[i]);
        if (next == unit_upper)
            ++i;
        else if (unit == "Hz" && next == "KHZ") {
            ++i;
            scale = 1000;
        }
    }
    // The limits are divided by the scale so that the check and its messages use the number as
    // typed: "1.5 kHz" is checked as 1.5 against 1000 and returned as 1500. With kHz the thousands
    // check is off, so "1.000 kHz" is 1000 Hz.
    return _value(at, key, token, lo / scale, hi / scale, open_lo, unit == "Hz" && scale == 1) *
           scale;
}

// One filter as typed, not yet on the unit's grid. It keeps its line's name for the notes _on_grid
// makes later.
struct Filter {
    std::string where;
    int type = 0;
    bool on = true;
    double gain = 0, freq = 0, q = DEFAULT_Q;
};

// One filter line's part after the colon; none for a "None" filter.
std::optional<Filter> _filter(const LineError& at, std::string_view body,
                              std::vector<std::string>& notes) {
    const auto tokens = _tokens(body);
    if (tokens.empty()) at.fail("a filter without settings");
    std::size_t i = 0;
    const std::string state = _upper(tokens[i++]);
    // "None" may stand in place of the state or of the type; either way the rest of the line is
    // not read.
    if (state == "NONE") return std::nullopt;
    if (state != "ON" && state != "OFF")
        at.fail("a filter is ON, OFF or None, not '" + std::string(tokens[0]) + "'");
    if (i >= tokens.size()) at.fail("a filter without a type");
    const std::string word = _upper(tokens[i++]);
    if (word == "NONE") return std::nullopt;
    // The slope comes straight after the type word and has to be known first, because "LP" alone
    // does not settle the type.
    const auto slope = _slope(at, tokens, i);
    const TypeWord kind = _type_word(at, word, slope);

    std::optional<double> fc, gain, q, bw;
    // Settings may come in any order but each only once, so what is missing can be judged only
    // after the loop.
    while (i < tokens.size()) {
        const std::string key = _upper(tokens[i++]);
        const auto once = [&](const std::optional<double>& v) {
            if (v) at.fail(key + " given twice");
        };
        if (key == "FC") {
            once(fc);
            fc = _with_unit(at, "frequency", tokens, i, "Hz", 0, FREQ_SANE_MAX, true);
        } else if (key == "GAIN") {
            once(gain);
            gain = _with_unit(at, "gain", tokens, i, "dB", -GAIN_SANE_MAX, GAIN_SANE_MAX, false);
        } else if (key == "Q") {
            once(q);
            if (i >= tokens.size()) at.fail("Q without a value");
            q = _value(at, "Q", tokens[i++], 0, Q_SANE_MAX, true);
        } else if (key == "BW") {
            once(bw);
            // The unit of a bandwidth stands before its number, as in "BW Oct 1.0".
            if (i < tokens.size() && _upper(tokens[i]) == "OCT") ++i;
            if (i >= tokens.size()) at.fail("BW without a value");
            bw = _value(at, "bandwidth", tokens[i++], 0, BW_SANE_MAX, true);
        } else {
            // The index has already moved on, so the key as typed is one token back.
            at.fail("unknown setting '" + std::string(tokens[i - 1]) + "'");
        }
    }
    if (!fc) at.fail("a filter without a frequency (Fc)");
    if (kind.needs_gain && !gain) at.fail(word + " without a gain");
    // Both describe the same width and could contradict each other, so neither is preferred.
    if (q && bw) at.fail("both Q and a bandwidth");

    Filter f;
    f.where = at.where();
    f.type = kind.type;
    f.on = state == "ON";
    f.freq = *fc;
    // A peak or shelf without a gain was refused above; what reaches the 0 here is a pass or
    // allpass filter.
    f.gain = gain.value_or(0);
    if (bw) {
        // The peak's Q for a bandwidth between its half-gain points, in octaves.
        const double p = std::exp2(*bw);
        // One octave gives p = 2 and Q = sqrt(2) / 1 = 1.41; two octaves give p = 4 and Q = 2 / 3
        // = 0.67.
        f.q = std::sqrt(p) / (p - 1);
        notes.push_back(at.where() + ": bandwidth " + number_text(*bw) + " octaves taken as Q " +
                        number_text(round_to(f.q, 2)));
    } else if (q) {
        f.q = *q;
    } else if (kind.needs_q) {
        // A peak stops here, while the types after it fall back on the Q the struct already holds.
        at.fail(word + " without a Q");
    } else if (kind.default_q_noted) {
        notes.push_back(at.where() + ": " + word + " without Q takes Q " + number_text(DEFAULT_Q));
    }
    return f;
}

// The page shows an EQ band's gain, frequency and Q to one decimal: a value the unit's grid
// moves by more than that is not the value the user wrote, and is said so.
constexpr double DISPLAY_STEP = 0.1;

// Works on raw values and decodes the result for the message. A value gets at most one note:
// clamped if it lay outside the range, otherwise moved if the nearest grid value is more than
// DISPLAY_STEP from the typed one. `given` is the text to quote and may be rounded; `typed` is the
// exact number.
long long _clamp_noted(long long raw, long long lo, long long hi, const std::string& where,
                       const char* what, double typed, const std::string& given,
                       double (*decode)(long long), const char* unit,
                       std::vector<std::string>& notes) {
    const long long kept = std::clamp(raw, lo, hi);
    if (kept != raw)
        notes.push_back(where + ": " + what + " " + given + unit + " clamped to " +
                        number_text(decode(kept)) + unit);
    else if (std::abs(decode(kept) - typed) > DISPLAY_STEP)
        notes.push_back(where + ": " + what + " " + given + unit + " \u2192 " +
                        number_text(decode(kept)) + unit + ", the unit's nearest");
    return kept;
}

// The filter as the unit will hold it: each value on its encoding's grid, clamps and moves
// noted.
EqTextBand _on_grid(const Filter& f, std::vector<std::string>& notes) {
    // The values are decoded back from their raw form, so the band holds what the unit will play
    // and not what was typed.
    const long long gain =
        _clamp_noted(eq_gain_db_to_file(f.gain), 0, GAIN_RAW_MAX, f.where, "gain", f.gain,
                     number_text(f.gain), eq_gain_raw_to_db, " dB", notes);
    const long long freq =
        _clamp_noted(freq_hz_to_file(f.freq), 0, FREQ_RAW_MAX, f.where, "frequency", f.freq,
                     number_text(f.freq), freq_raw_to_hz, " Hz", notes);
    // A Q worked out from a bandwidth can have many digits, so it is quoted with three decimals.
    const long long q = _clamp_noted(q_to_file(f.q), Q_RAW_MIN, Q_RAW_MAX, f.where, "Q", f.q,
                                     number_text(round_to(f.q, 3)), q_raw_to_q, "", notes);
    // + 0.0 keeps a negative zero out of the answers.
    return {eq_gain_raw_to_db(gain) + 0.0, freq_raw_to_hz(freq), q_raw_to_q(q), f.type, !f.on};
}

// Configuration commands that would change what the filters mean here.
bool _refused_command(const std::string& word, std::string_view value) {
    static const std::array<const char*, 9> refused = {
        "GRAPHICEQ", "CONVOLUTION", "COPY", "INCLUDE", "DELAY", "IF", "ELSEIF", "EVAL", "STAGE"};
    // "Channel: all" leaves the filters as they are and may pass; any other selection would apply
    // them to some channels only.
    if (word == "CHANNEL") return _upper(_trim(value)) != "ALL";
    return std::find(refused.begin(), refused.end(), word) != refused.end();
}

// The position is the EQ type's number, so the order follows the type table. Each word must be one
// that _type_word maps back to the same type, or an exported text would import as a different
// filter.
const char* _export_word(int type) {
    static const std::array<const char*, 9> words = {"PK",  "LSC", "HSC", "LP1", "LPQ",
                                                     "HP1", "HPQ", "AP1", "AP"};
    static_assert(words.size() == 9);
    // The range test comes first, as it guards the array access below.
    if (type < 0 || type >= static_cast<int>(words.size()) || !EQ_TYPE_NAMES.count(type))
        throw EqTextError("band type " + std::to_string(type) + " is not an EQ type");
    return words[static_cast<std::size_t>(type)];
}

std::string _finite_text(double v, const char* what) {
    // The reader refuses such values, so none may be written.
    if (!std::isfinite(v)) throw EqTextError(std::string(what) + " is not a finite number");
    return number_text(v + 0.0);
}

}  // namespace

// Frequency and Q take the way through their encodings, so the band shows grid values like any
// imported one.
EqTextBand unused_eq_band() {
    const long long freq = freq_hz_to_file(UNUSED_FREQ_HZ);
    return {0.0, freq_raw_to_hz(freq), q_raw_to_q(q_to_file(DEFAULT_Q)), _type("Peak"), true};
}

EqTextImport parse_eq_text(std::string_view text, std::size_t band_count) {
    // A UTF-8 byte order mark would hide the first word of the text, and a filter on the first
    // line would be skipped as a header.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
        throw EqTextError("no filter text");

    EqTextImport out;
    std::vector<Filter> filters;
    // Counts "None" filters too, so a text consisting only of those is valid and leaves all bands
    // unused.
    std::size_t filter_lines = 0;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        // The last line needs no line feed: find then gives npos, the end becomes the text's size,
        // and pos moves past it to stop the loop.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank and comment lines count as well, so the number matches what an editor shows.
        ++number;
        // Everything from the first # is a comment; error messages still quote the full line.
        const std::string_view line = _trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const LineError at(number, _trim(raw));

        std::size_t k = 0;
        while (k < line.size() && std::isalpha(static_cast<unsigned char>(line[k]))) ++k;
        const std::string word = _upper(line.substr(0, k));
        std::string_view rest = _trim(line.substr(k));
        if (word == "FILTER") {
            std::size_t d = 0;
            while (d < rest.size() && std::isdigit(static_cast<unsigned char>(rest[d]))) ++d;
            const std::string_view after = _trim(rest.substr(d));
            if (!after.starts_with(':')) {
                // "Filter 1 ON PK" has a number but no colon and is refused rather than skipped,
                // so that no filter is lost unnoticed. "Filter: ON PK" without a number is
                // accepted.
                if (d > 0) at.fail("a filter line needs a colon after its number");
                continue;  // a header such as "Filter Settings file"
            }
            ++filter_lines;
            // Bands are filled in reading order and the number in the text is not used: with
            // filters 1 and 3 set and 2 None, filter 3 becomes band 2.
            if (auto f = _filter(at, after.substr(1), out.notes)) filters.push_back(*f);
            continue;
        }
        if (!rest.starts_with(':')) continue;  // a header or a note of the measurement program
        rest.remove_prefix(1);
        if (word == "PREAMP") {
            const auto tokens = _tokens(rest);
            std::size_t i = 0;
            const double db =
                _with_unit(at, "preamp", tokens, i, "dB", -GAIN_SANE_MAX, GAIN_SANE_MAX, false);
            // Tokens left over mean the line says more than a gain, so it is refused.
            if (i != tokens.size()) at.fail("cannot read the preamp");
            out.notes.push_back(at.where() + ": preamp " + number_text(db) +
                                " dB not applied; set the channel's gain for it if wanted");
            continue;
        }
        // Commands that are not on the refusal list are skipped without a note.
        if (_refused_command(word, rest))
            at.fail("'" + std::string(line.substr(0, k)) +
                    "' is a command this import does not take");
    }

    if (filter_lines == 0)
        throw EqTextError(
            "no filter lines (such as \"Filter 1: ON PK Fc 1000 Hz Gain -3 dB Q 1.41\")");
    // "None" filters take no band: ten filter lines with three of them None fit seven bands.
    if (filters.size() > band_count)
        throw EqTextError("the text has " + std::to_string(filters.size()) +
                          " filters; this channel has " + std::to_string(band_count) + " bands");
    for (const auto& f : filters) out.bands.push_back(_on_grid(f, out.notes));
    if (out.bands.size() < band_count) {
        const EqTextBand unused = unused_eq_band();
        // With 6 filters for 8 bands the note names bands 7-8, with 7 filters band 8. After the
        // resize the result has exactly band_count bands.
        const std::size_t first = out.bands.size() + 1;
        const std::string which = first == band_count ? "band " + std::to_string(first)
                                                      : "bands " + std::to_string(first) + "-" +
                                                            std::to_string(band_count);
        out.notes.push_back(which + ": no filter for " + (first == band_count ? "it" : "them") +
                            ", bypassed at 0 dB (Peak, " + number_text(unused.freq_hz) + " Hz, Q " +
                            number_text(unused.q) + ")");
        out.bands.resize(band_count, unused);
    }
    return out;
}

std::string eq_text(const std::vector<EqTextBand>& bands, std::string_view title) {
    // The title is written as a comment, which the reader drops.
    std::string out = "# " + std::string(title) + "\n";
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto& band = bands[b];
        const std::string word = _export_word(band.type);
        out += "Filter " + std::to_string(b + 1) + ": " + (band.bypass ? "OFF " : "ON ") + word;
        out += " Fc " + _finite_text(band.freq_hz, "frequency") + " Hz";
        // Pass and allpass filters carry a gain only when the unit holds one.
        const bool shaped = word == "PK" || word == "LSC" || word == "HSC";
        // Made before the decision to write it, so a gain that is not finite is refused for pass
        // filters too.
        const std::string gain = _finite_text(band.gain_db, "gain");
        if (shaped || band.gain_db != 0) out += " Gain " + gain + " dB";
        out += " Q " + _finite_text(band.q, "Q") + "\n";
    }
    return out;
}

}  // namespace d73
