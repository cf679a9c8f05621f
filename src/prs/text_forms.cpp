/*
 * Turns numbers, text, raw bytes and whole JSON trees into text with a fixed layout. dump_json
 * starts a recursive walk in which _dump appends to a single string, handing strings to
 * _dump_string and numbers to the append helpers. shortest_form shares its number routine with
 * that walk, so a double reads the same alone and inside a record. The two literal functions
 * choose their quotes by one common rule and escape what would not print.
 */
#include "prs/text_forms.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "protocol/rounding.hpp"
#include "prs/latin1.hpp"

namespace d73 {

namespace {

// Writes the low 8 bits only; a wider value has to be split by the caller, as _append_u_escape
// does.
void _append_hex2(std::string& out, unsigned v) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += HEX[(v >> 4) & 0xF];
    out += HEX[v & 0xF];
}

// Double quotes are used only when they save escaping: a text with an apostrophe and no double
// quote gets them, while a text with both gets single quotes and escaped apostrophes.
char _pick_quote(bool has_single, bool has_double) {
    return has_single && !has_double ? '"' : '\'';
}

}  // namespace

namespace {

// shortest_form's text appended to out, with no allocation of its own.
void _append_shortest(std::string& out, double v) {
    // Infinities and NaN have no digits to work on. The words written for them are not standard
    // JSON, so a strict parser refuses a document that holds one.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[400];
    const double mag = std::fabs(v);
    // The decimal exponent of the shortest digits decides between plain digits and an
    // exponent form; well inside [1e-4, 1e16) it cannot be outside, and is not looked up.
    if (v != 0 && !(mag >= 2e-4 && mag < 1e15)) {
        // Without a precision, to_chars gives the fewest digits that read back as the same double,
        // and the exponent is taken from that text. Zero skips this and comes out as 0.0, or -0.0
        // when negative.
        const auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        const std::string_view text(buf, static_cast<std::size_t>(sci.ptr - buf));
        const auto e = text.find('e');
        int exponent = 0;
        const char* from = text.data() + e + 1;
        // from_chars does not accept a leading plus; without this step the exponent would stay 0
        // and 1e16 would be written as plain digits.
        if (*from == '+') ++from;
        std::from_chars(from, text.data() + text.size(), exponent);
        if (exponent < -4 || exponent >= 16) {
            const std::string_view mantissa = text.substr(0, e);
            out += mantissa;
            // Gives the mantissa a fraction: 1e16 arrives as 1e+16 and leaves as 1.0e+16, and
            // 0.00005 becomes 5.0e-05.
            if (mantissa.find('.') == std::string_view::npos) out += ".0";
            out += text.substr(e);
            return;
        }
    }
    const auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    const std::string_view text(buf, static_cast<std::size_t>(fixed.ptr - buf));
    out += text;
    // Keeps a whole double recognisable as a floating value: 48000 is written as 48000.0.
    if (text.find('.') == std::string_view::npos) out += ".0";
}

}  // namespace

std::string shortest_form(double v) {
    std::string out;
    _append_shortest(out, v);
    return out;
}

std::string whole_form(double v) {
    if (!std::isfinite(v)) return shortest_form(v);
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    double r = round_half_even(v);
    // Negative zero compares equal to 0 and is replaced by positive zero; otherwise -0.4 would
    // print with a minus sign.
    if (r == 0) r = 0;  // no "-0"
    // Room for the largest double, which has 309 digits before the point, with its sign and the
    // closing NUL.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
}

// One decimal and an explicit sign: 3 becomes +3.0 and zero becomes +0.0.
std::string signed_form(double v) {
    if (!std::isfinite(v)) return shortest_form(v);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%+.1f", v);
    return buf;
}

std::string quoted_literal(std::string_view utf8) {
    const auto cps = utf8_code_points(utf8);
    // The whole text is scanned first, because the opening quote depends on what follows.
    bool has_single = false, has_double = false;
    for (char32_t c : cps) {
        has_single |= c == U'\'';
        has_double |= c == U'"';
    }
    const char quote = _pick_quote(has_single, has_double);
    std::string out(1, quote);
    for (char32_t c : cps) {
        // Only the quote in use is escaped; the other kind stands as it is.
        if (c == U'\\' || c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
            // Control characters, the no-break space and the soft hyphen would be invisible in a
            // message. All of them lie below 0x100, so two hex digits are enough.
            out += "\\x";
            _append_hex2(out, c);
        } else {
            append_utf8(out, c);
        }
    }
    out += quote;
    return out;
}

// Works byte by byte with no decoding, so it can show data that is not text at all. Everything
// outside printable ASCII is escaped: the bytes 50 00 E9 give b'P\x00\xe9'.
std::string bytes_literal(ByteView bytes) {
    bool has_single = false, has_double = false;
    for (std::uint8_t b : bytes) {
        has_single |= b == '\'';
        has_double |= b == '"';
    }
    const char quote = _pick_quote(has_single, has_double);
    std::string out = "b";
    out += quote;
    for (std::uint8_t b : bytes) {
        if (b == '\\' || b == static_cast<std::uint8_t>(quote)) {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b >= 0x20 && b <= 0x7E) {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            _append_hex2(out, b);
        }
    }
    out += quote;
    return out;
}

namespace {

void _append_u_escape(std::string& out, unsigned unit) {
    out += "\\u";
    _append_hex2(out, unit >> 8);
    _append_hex2(out, unit & 0xFF);
}

// The output is pure ASCII whatever the input. Bytes of multi-byte characters fail the range test
// below whether char is signed or not, and an empty text passes it and gives two quotes.
void _dump_string(std::string& out, std::string_view utf8) {
    // Most texts are plain printable ASCII: they go in whole, with no decoding.
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; })) {
        out += '"';
        out += utf8;
        out += '"';
        return;
    }
    out += '"';
    for (char32_t c : utf8_code_points(utf8)) {
        // In the cases, continue moves on to the next code point; the break in default leaves only
        // the switch and reaches the range tests below.
        switch (c) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\b':
                out += "\\b";
                continue;
            case U'\f':
                out += "\\f";
                continue;
            default:
                break;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            _append_u_escape(out, c);
        } else {
            // Code points above 0xFFFF need a surrogate pair. For U+1F600, v is 0xF600: the upper
            // bits give D83D and the lower ten give DE00.
            const char32_t v = c - 0x10000;
            _append_u_escape(out, 0xD800 + (v >> 10));
            _append_u_escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
}

template <class Int>
void _append_int(std::string& out, Int v) {
    // The longest 64-bit values take 20 characters. to_chars writes no NUL, so the end comes from
    // res.ptr.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The caller has already placed the cursor for v; depth is used for the lines inside it and for
// its closing bracket. Each level indents by two spaces, and empty containers stay on one line.
void _dump(std::string& out, const nlohmann::ordered_json& v, int depth) {
    using value_t = nlohmann::ordered_json::value_t;
    const auto newline = [&](int d) {
        out += '\n';
        out.append(static_cast<std::size_t>(2 * d), ' ');
    };
    switch (v.type()) {
        case value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            // ordered_json keeps its members in insertion order, so the keys come out in the order
            // the record was built.
            for (const auto& [key, member] : v.get_ref<const nlohmann::ordered_json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                _dump_string(out, key);
                out += ": ";
                _dump(out, member, depth + 1);
            }
            newline(depth);
            out += '}';
            return;
        }
        case value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : v) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                _dump(out, element, depth + 1);
            }
            newline(depth);
            out += ']';
            return;
        }
        case value_t::string:
            _dump_string(out, v.get_ref<const std::string&>());
            return;
        case value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        case value_t::number_integer:
            _append_int(out, v.get<std::int64_t>());
            return;
        // Kept apart from the signed case, since a value above the int64 maximum would come out
        // negative there.
        case value_t::number_unsigned:
            _append_int(out, v.get<std::uint64_t>());
            return;
        case value_t::number_float:
            _append_shortest(out, v.get<double>());
            return;
        case value_t::null:
        // These kinds have no JSON text of their own here and are written as null too.
        case value_t::discarded:
        case value_t::binary:
            out += "null";
            return;
    }
}

}  // namespace

std::string dump_json(const nlohmann::ordered_json& value) {
    std::string out;
    out.reserve(64 * 1024);  // a preset's record is about 34 kB
    _dump(out, value, 0);
    out += '\n';
    return out;
}

}  // namespace d73
