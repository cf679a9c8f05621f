/*
 * Prints a preset file as a summary or JSON, lists the differing bytes of two files, and runs the
 * command line that chooses between them. prs_main sorts the arguments into flags and file names,
 * then takes the first mode that applies; sheets, comparing and unpacking are handed on. For the
 * summary, the line builders convert each channel's raw values to units, while mute and EQ bypass
 * come from words kept in the Preset and looked up by channel index. The diff functions see only
 * bytes and decode nothing.
 */
#include "tools/prs_inspect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "prs/file_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/preset_record.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"
#include "prs/unread_record.hpp"
#include "tools/prs_compare.hpp"
#include "tools/prs_unpack.hpp"

#ifndef D73_VERSION
#define D73_VERSION "0"
#endif

namespace d73::tools {

namespace {

// Counts code points, not bytes, so that columns line up for names outside ASCII: "Süd" is four
// bytes but three characters, and gets five spaces at width 8. Longer text comes back uncut.
std::string _pad_right(const std::string& utf8, std::size_t width) {
    const std::size_t len = utf8_code_points(utf8).size();
    return len >= width ? utf8 : utf8 + std::string(width - len, ' ');
}

std::string _pad_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string _num(double v) {
    return shortest_form(v);
}

std::string _flags(const Channel& ch, bool muted) {
    std::string f;
    if (muted) f += "MUTE ";
    if (ch.polarity != 0)
        f += "\u00d8"
             "180 ";
    return f;
}

// `muted` is passed in because the mute bits sit in the Preset, one word for the inputs and one
// for the outputs, and not in the Channel.
std::string _head(const Channel& ch, bool muted) {
    return _pad_right(name_text(ch.name), 8) + "  gain " + _pad_left(_num(gain_db_of(ch.gain)), 6) +
           " dB   delay " + _pad_left(_num(delay_ms_of(ch.delay)), 6) + " ms   " +
           _flags(ch, muted);
}

// `i` counts from 0 and picks the channel, its mute bit and its EQ bypass word; only the label
// adds 1. Gate and compressor are left out of the line when off.
std::string _input_line(const Preset& p, std::size_t i) {
    const InputChannel& ch = p.inputs[i];
    std::string line = "  IN" + std::to_string(i + 1) + "  " + _head(ch, bit_set(p.in_mute, i)) +
                       eq_summary(ch.eq, p.in_eq_bypass[i]);
    if (gate_on(ch.gate)) line += "  gate " + _num(threshold_db_of(ch.gate.threshold)) + "dB";
    if (comp_on(ch.comp)) {
        line += "  comp " + comp_ratio_name(ch.comp.ratio) + "@" +
                _num(threshold_db_of(ch.comp.threshold)) + "dB";
    }
    return line;
}

// Slope 0 means off, and the stored frequency is then not shown.
std::string _filter(const char* label, std::uint16_t freq, std::uint8_t slope) {
    if (slope == 0) return std::string(label) + " off";
    return std::string(label) + " " + whole_form(freq_hz_of(freq)) + "Hz/" + slope_name(slope);
}

std::string _output_line(const Preset& p, std::size_t j) {
    const OutputChannel& ch = p.outputs[j];
    std::string src;
    // Routing bits 0 and 2 give "src[1+3]"; no bit set gives "src[-]". Only the sources are told
    // here, not their mix levels.
    for (std::size_t k = 0; k < ch.mix.size(); ++k) {
        if (!bit_set(ch.routing, k)) continue;
        if (!src.empty()) src += "+";
        src += std::to_string(k + 1);
    }
    if (src.empty()) src = "-";
    const Crossover& x = ch.xover;
    std::string line = "  OUT" + std::to_string(j + 1) + " " + _head(ch, bit_set(p.out_mute, j)) +
                       "src[" + src + "] " + _filter("HPF", x.hpf_freq, x.hpf_slope) + " " +
                       _filter("LPF", x.lpf_freq, x.lpf_slope) + "   " +
                       eq_summary(ch.eq, p.out_eq_bypass[j]);
    if (limiter_on(ch.limiter))
        line += "  lim " + _num(threshold_db_of(ch.limiter.threshold)) + "dB";
    return line;
}

}  // namespace

std::string eq_summary(std::span<const EqBand> bands, std::uint16_t bypass_word) {
    std::string items;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double gain = eq_gain_db_of(bands[b].gain);
        const std::string type = eq_type_name(bands[b].type);
        if (bit_set(bypass_word, b)) continue;
        // A Peak band within 0.05 dB of zero counts as flat and is skipped; every other type is
        // listed even at 0 dB. The number stays the band's place, so with band 1 flat and band 2 a
        // Peak at -3 dB the text starts with "b2:".
        if (!(std::fabs(gain) > 0.05 || type != "Peak")) continue;
        if (!items.empty()) items += ", ";
        items += 'b';  // apart: "b" + a temporary trips a false -Wrestrict at -O3
        items += std::to_string(b + 1) + ":" + whole_form(freq_hz_of(bands[b].freq)) + "Hz" +
                 signed_form(gain) + "dB/" + type;
    }
    // "EQ flat" also stands for a channel whose bands are all bypassed.
    return items.empty() ? "EQ flat" : "EQ " + items;
}

std::string summary(const PresetFile& file) {
    const Preset& p = file.preset;
    std::vector<std::string> lines;
    lines.push_back("File: " + file.file + "  (" + std::to_string(file.size) + " bytes)");
    lines.push_back("Format: " + file.magic + "   Preset: " + quoted_literal(file.preset_name));
    lines.push_back("");
    lines.push_back("INPUTS");
    for (std::size_t i = 0; i < p.inputs.size(); ++i) lines.push_back(_input_line(p, i));
    lines.push_back("");
    lines.push_back("OUTPUTS");
    for (std::size_t j = 0; j < p.outputs.size(); ++j) lines.push_back(_output_line(p, j));
    lines.push_back("");
    const auto loaded = std::count_if(file.fir_slots.begin(), file.fir_slots.end(),
                                      [](const FirSlot& s) { return s.loaded; });
    lines.push_back(std::string("FIR block: ") +
                    (file.fir_empty ? "empty (no filters loaded)" : "HAS DATA") +
                    "   loaded FIR files: " + std::to_string(loaded));
    lines.push_back("");
    lines.push_back(
        "Fully decoded: names, gain, delay, polarity (in+out), mute, EQ in(8)/out(9) bands");
    lines.push_back(
        "(gain/freq/Q/type/bypass), matrix routing+levels, crossover HPF+LPF (freq+slope),");
    lines.push_back(
        "gate, compressor, limiter. Every test preset rebuilds byte-perfect from this state.");
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Newlines go between lines only; prs_main adds the last one.
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// Goes on to the end of the longer input. Past its end the shorter side stays empty, and an empty
// optional never equals a byte, so each surplus byte is listed, zeros too: 01 02 against 01 03 00
// gives offset 1 (2, 3) and offset 2 (nothing, 0).
std::vector<ByteDiff> diff(ByteView a, ByteView b) {
    std::vector<ByteDiff> out;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t off = 0; off < n; ++off) {
        std::optional<std::uint8_t> x, y;
        if (off < a.size()) x = a[off];
        if (off < b.size()) y = b[off];
        if (x != y) out.push_back({off, x, y});
    }
    return out;
}

// No preset check is made, so files that --compare would refuse can still be set side by side.
std::vector<ByteDiff> diff(const std::filesystem::path& a, const std::filesystem::path& b) {
    const Bytes da = read_file_bytes(a);
    const Bytes db = read_file_bytes(b);
    return diff(ByteView(da), ByteView(db));
}

std::string diff_listing(const std::vector<ByteDiff>& diffs) {
    const auto side = [](const std::optional<std::uint8_t>& v) {
        if (!v) return std::string("--");
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(*v));
        return std::string(buf);
    };
    std::string text = std::to_string(diffs.size()) + " differing byte(s):\n";
    for (const auto& d : diffs) {
        char hex[32];
        // At least four hex digits: offset 26 prints as 0x001a, and larger offsets simply grow
        // longer.
        std::snprintf(hex, sizeof hex, "0x%04zx", d.offset);
        text += "  offset " + std::to_string(d.offset) + " (" + hex + "): " + side(d.a) + " -> " +
                side(d.b) + "\n";
    }
    return text;
}

std::string usage_text() {
    return "prs_parser: reads a preset file (.prs) into a structured record.\n"
           "\n"
           "Decoded: the magic, the preset name, the channel names, the gains, the output mix\n"
           "levels, the FIR file names and the FIR block usage. The raw parameter bytes of\n"
           "every channel come with the decoded values.\n"
           "\n"
           "Usage:\n"
           "  prs_parser FILE.prs                 readable summary\n"
           "  prs_parser FILE.prs --json          full JSON dump to standard output\n"
           "  prs_parser A.prs B.prs --diff       byte difference, to find a parameter\n"
           "  prs_parser A.prs B.prs --compare    parameters that differ (--json: as JSON);\n"
           "                                      status 0 equal, 1 different, 2 error\n" +
           sheet_usage() +
           "  prs_parser SHOW.d73show --unpack [DIR]\n"
           "                                      each unit of a show as \"ID NAME.prs\" in DIR\n"
           "                                      (default: beside the show)\n"
           "  prs_parser --help | -h              this text\n"
           "  prs_parser --version                the version\n";
}

std::string sheet_usage() {
    return "  prs_parser --sheet FILE.prs... OUT.pdf  setup sheet of the files, one section each\n"
           "  prs_parser --sheet SHOW.d73show OUT.pdf setup sheet of a show, one section per unit\n"
           "  prs_parser --csv FILE... OUT.csv        the same values as CSV, for spreadsheets\n"
           "      --show NAME          the show's name, in every footer\n"
           "      --temperature C      air temperature for delays in metres (default 20)\n"
           "      --paper a4|letter    paper size of the PDF (default a4)\n";
}

bool asks_for_sheet(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--sheet" || a == "--csv") return true;
    return false;
}

int prs_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const SheetRunner& sheet) {
    // Decided before the flags are sorted, because the sheet runner gets the whole command line
    // and reads its options itself; --help beside --sheet falls through to the usage text.
    if (asks_for_sheet(args) && std::find(args.begin(), args.end(), "--help") == args.end()) {
        if (!sheet) {
            err << "prs_parser: this build makes no sheets\n";
            return 1;
        }
        return sheet(args);
    }
    std::vector<std::string> files;
    bool want_json = false, want_diff = false, want_compare = false, want_help = false,
         want_version = false, want_unpack = false;
    for (const auto& a : args) {
        // An argument beginning with "--" is an option: an unknown one sets nothing and is
        // dropped, not taken for a file. `|=` keeps a flag set when later arguments do not match
        // it.
        if (a.rfind("--", 0) == 0) {
            want_json |= a == "--json";
            want_diff |= a == "--diff";
            want_compare |= a == "--compare";
            want_unpack |= a == "--unpack";
            want_help |= a == "--help";
            want_version |= a == "--version";
        } else if (a == "-h") {
            want_help = true;
        } else {
            files.push_back(a);
        }
    }
    if (want_help) {
        out << usage_text();
        return 0;
    }
    if (want_version) {
        out << "prs_parser " << D73_VERSION << "\n";
        return 0;
    }
    // Outside the try below: compare_main turns its own failures into 2, where this function's
    // catch would give 1, the status for files that differ.
    if (want_compare) return compare_main(files, want_json, out, err);
    if (want_unpack) return unpack_main(files, out, err);
    try {
        if (want_diff) {
            if (files.size() != 2) {
                err << "prs_parser: --diff needs exactly two files\n";
                return 2;
            }
            out << diff_listing(
                diff(std::filesystem::path(files[0]), std::filesystem::path(files[1])));
            // 0 even when bytes differ, unlike --compare, whose status tells the result.
            return 0;
        }
        // Status 2 sets this apart from --help, which prints the same text with 0.
        if (files.empty()) {
            out << usage_text();
            return 2;
        }
        // Only the first name is read; further ones are ignored in this mode.
        const PresetFile file = read_preset(files[0]);
        out << (want_json ? dump_json(preset_record(file)) : summary(file) + "\n");
        // A backup of a partial read: its record beside it says which values are not the unit's.
        if (const Unread unread = file_unread(files[0]); !want_json && !unread.empty()) {
            out << "Not read from the unit (" << unread.paths.size()
                << " values; the file holds the template's there):";
            for (const auto& p : unread.paths) out << " " << p;
            out << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        err << "prs_parser: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace d73::tools
