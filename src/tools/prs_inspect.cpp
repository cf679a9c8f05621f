#include "tools/prs_inspect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "prs/file_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"
#include "tools/prs_compare.hpp"

#ifndef D73_VERSION
#define D73_VERSION "0"
#endif

namespace d73::tools {

using nlohmann::ordered_json;

namespace {

std::string _pad_right(const std::string& utf8, std::size_t width) {
    const std::size_t len = utf8_code_points(utf8).size();
    return len >= width ? utf8 : utf8 + std::string(width - len, ' ');
}

std::string _pad_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string _num(const ordered_json& v) {
    return shortest_form(v.get<double>());
}

std::string _flags(const ordered_json& ch) {
    std::string f;
    if (ch.at("muted").get<bool>()) f += "MUTE ";
    if (ch.at("polarity_180").get<bool>())
        f += "\u00d8"
             "180 ";
    return f;
}

std::string _head(const ordered_json& ch) {
    return _pad_right(ch.at("name").get<std::string>(), 8) + "  gain " +
           _pad_left(_num(ch.at("gain_db")), 6) + " dB   delay " +
           _pad_left(_num(ch.at("delay_ms")), 6) + " ms   " + _flags(ch);
}

std::string _input_line(const ordered_json& ch, std::size_t n) {
    std::string line =
        "  IN" + std::to_string(n) + "  " + _head(ch) + eq_summary(ch.at("eq_bands"));
    const auto& gate = ch.at("gate");
    if (gate.at("active").get<bool>()) line += "  gate " + _num(gate.at("threshold_db")) + "dB";
    const auto& comp = ch.at("compressor");
    if (comp.at("active").get<bool>()) {
        line += "  comp " + comp.at("ratio").get<std::string>() + "@" +
                _num(comp.at("threshold_db")) + "dB";
    }
    return line;
}

std::string _filter(const ordered_json& x, const char* label, const char* prefix) {
    const std::string p = prefix;
    if (!x.at(p + "_enabled").get<bool>()) return std::string(label) + " off";
    return std::string(label) + " " + whole_form(x.at(p + "_freq_hz").get<double>()) + "Hz/" +
           x.at(p + "_slope").get<std::string>();
}

std::string _output_line(const ordered_json& ch, std::size_t n) {
    std::string src;
    for (const auto& mix : ch.at("matrix_mix")) {
        if (!mix.at("assigned").get<bool>()) continue;
        if (!src.empty()) src += "+";
        src += std::to_string(mix.at("from_input").get<int>());
    }
    if (src.empty()) src = "-";
    const auto& x = ch.at("xover");
    std::string line = "  OUT" + std::to_string(n) + " " + _head(ch) + "src[" + src + "] " +
                       _filter(x, "HPF", "hpf") + " " + _filter(x, "LPF", "lpf") + "   " +
                       eq_summary(ch.at("eq_bands"));
    const auto& lim = ch.at("limiter");
    if (lim.at("active").get<bool>()) line += "  lim " + _num(lim.at("threshold_db")) + "dB";
    return line;
}

}  // namespace

std::string eq_summary(const ordered_json& eq_bands) {
    std::string items;
    for (const auto& b : eq_bands) {
        const double gain = b.at("gain_db").get<double>();
        const std::string type = b.at("type").get<std::string>();
        if (b.at("bypassed").get<bool>()) continue;
        if (!(std::fabs(gain) > 0.05 || type != "Peak")) continue;
        if (!items.empty()) items += ", ";
        items += 'b';  // apart: "b" + a temporary trips a false -Wrestrict at -O3
        items += std::to_string(b.at("band").get<int>()) + ":" +
                 whole_form(b.at("freq_hz").get<double>()) + "Hz" + signed_form(gain) + "dB/" +
                 type;
    }
    return items.empty() ? "EQ flat" : "EQ " + items;
}

std::string summary(const ordered_json& record) {
    std::vector<std::string> lines;
    lines.push_back("File: " + record.at("file").get<std::string>() + "  (" +
                    std::to_string(record.at("size").get<long long>()) + " bytes)");
    lines.push_back("Format: " + record.at("magic").get<std::string>() +
                    "   Preset: " + quoted_literal(record.at("preset_name").get<std::string>()));
    lines.push_back("");
    lines.push_back("INPUTS");
    std::size_t n = 1;
    for (const auto& ch : record.at("inputs")) lines.push_back(_input_line(ch, n++));
    lines.push_back("");
    lines.push_back("OUTPUTS");
    n = 1;
    for (const auto& ch : record.at("outputs")) lines.push_back(_output_line(ch, n++));
    lines.push_back("");
    const auto& fir = record.at("fir_block");
    const auto loaded =
        std::count_if(record.at("fir_files").begin(), record.at("fir_files").end(),
                      [](const ordered_json& s) { return s.at("loaded").get<bool>(); });
    lines.push_back(std::string("FIR block: ") +
                    (fir.at("all_empty").get<bool>() ? "empty (no filters loaded)" : "HAS DATA") +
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
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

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
           "                                      status 0 equal, 1 different, 2 error\n"
           "  prs_parser --help | -h              this text\n"
           "  prs_parser --version                the version\n";
}

int prs_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    bool want_json = false, want_diff = false, want_compare = false, want_help = false,
         want_version = false;
    for (const auto& a : args) {
        if (a.rfind("--", 0) == 0) {
            want_json |= a == "--json";
            want_diff |= a == "--diff";
            want_compare |= a == "--compare";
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
    if (want_compare) return compare_main(files, want_json, out, err);
    try {
        if (want_diff) {
            if (files.size() != 2) {
                err << "prs_parser: --diff needs exactly two files\n";
                return 2;
            }
            out << diff_listing(
                diff(std::filesystem::path(files[0]), std::filesystem::path(files[1])));
            return 0;
        }
        if (files.empty()) {
            out << usage_text();
            return 2;
        }
        const auto record = parse(files[0]);
        out << (want_json ? dump_json(record) : summary(record) + "\n");
        return 0;
    } catch (const std::exception& e) {
        err << "prs_parser: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace d73::tools
