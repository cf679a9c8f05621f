/*
 * Turns presets into the words a setup sheet prints: titled tables of text, response curves and a
 * list of the values that were not read. file_section, unit_section and show_unit_section each
 * gather a preset and its origin into a SheetSection; section_content then turns one section into
 * the tables and plots that the PDF draws. Channel values pass through Known, which checks the
 * section's unread paths, so a cell shows "not read" in place of a value that is missing. Curves
 * and link groups rest on several values and are withheld when one of those was not read.
 */
#include "sheet/sheet.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "protocol/channel.hpp"
#include "protocol/vocab.hpp"
#include "prs/preset_values.hpp"
#include "sheet/filters.hpp"

namespace d73::sheet {
namespace {

using Row = std::vector<std::string>;

// What one channel's cells read from: its unread paths by the key under the channel.
class Known {
  public:
    // Keys are relative to the channel: output 2 asked for "gain" looks up "/outputs/2/gain". The
    // Unread is held by reference and must outlive this object.
    Known(const Unread& unread, bool output, std::size_t index)
        : unread_(unread),
          prefix_(std::string(output ? "/outputs/" : "/inputs/") + std::to_string(index) + "/") {}
    bool read(const std::string& key) const { return unread_.read(prefix_ + key); }
    // The cell, or "not read" when the value under `key` was not.
    std::string cell(const std::string& key, const std::string& text) const {
        // The caller has already made `text`, so the conversions run on unread values too; only
        // their result is dropped here.
        return read(key) ? text : NOT_READ;
    }

  private:
    const Unread& unread_;
    std::string prefix_;
};

std::string _yes_no(bool on) {
    return on ? "yes" : "no";
}

std::string _whole(long long v) {
    return std::to_string(v);
}

// Distance is time in seconds by speed: 10 ms at 343.2 m/s comes to 3.432 m.
std::string _metres(std::uint16_t samples, double speed) {
    return fixed(delay_ms_of(samples) / 1000 * speed, 3);
}

// The mute comes as an argument because it is a bit of the preset's in_mute or out_mute, not part
// of the channel. Both delay columns rest on the one key "delay".
Table _channel_table(const Channel& c, bool muted, const Known& k, double speed) {
    return {"Channel",
            {"Name", "Gain (dB)", "Mute", "Polarity", "Delay (ms)", "Delay (m)"},
            {{k.cell("name", name_text(c.name)), k.cell("gain", fixed(gain_db_of(c.gain), 2)),
              k.cell("muted", _yes_no(muted)),
              k.cell("polarity", c.polarity != 0 ? "inverted" : "normal"),
              k.cell("delay", fixed(delay_ms_of(c.delay), 3)),
              k.cell("delay", _metres(c.delay, speed))}}};
}

// A band is read or missing as a whole: its settings and its bypass bit hang on one key. Keys
// count from 0 and the printed bands from 1, so "eq/0" is band 1.
Table _eq_table(std::span<const EqBand> bands, std::uint16_t bypass, const Known& k) {
    Table t{"EQ", {"Band", "Type", "Frequency (Hz)", "Gain (dB)", "Q", "Bypassed"}, {}, true};
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const EqBand& band = bands[b];
        const std::string key = "eq/" + std::to_string(b);
        t.rows.push_back(
            {_whole(static_cast<long long>(b) + 1), k.cell(key, eq_type_name(band.type)),
             k.cell(key, fixed(freq_hz_of(band.freq), 1)),
             k.cell(key, fixed(eq_gain_db_of(band.gain), 1)), k.cell(key, fixed(q_of(band.q), 2)),
             k.cell(key, _yes_no(bit_set(bypass, b)))});
    }
    return t;
}

Table _gate_table(const Gate& g, const Known& k) {
    return {
        "Gate",
        {"Active", "Threshold (dB)", "Attack (ms)", "Hold (ms)", "Release (ms)"},
        {{k.cell("gate", _yes_no(gate_on(g))),
          k.cell("gate", fixed(threshold_db_of(g.threshold), 1)),
          k.cell("gate", _whole(time_ms_of(g.attack))), k.cell("gate", _whole(time_ms_of(g.hold))),
          k.cell("gate", _whole(time_ms_of(g.release)))}}};
}

Table _comp_table(const Compressor& c, const Known& k) {
    return {
        "Compressor",
        {"Active", "Type", "Ratio", "Threshold (dB)", "Attack (ms)", "Release (ms)", "Knee (dB)"},
        {{k.cell("comp", _yes_no(comp_on(c))),
          k.cell("comp", table_name(COMP_TYPE_NAMES, c.type, "idx")),
          k.cell("comp", comp_ratio_name(c.ratio)),
          k.cell("comp", fixed(threshold_db_of(c.threshold), 1)),
          k.cell("comp", _whole(time_ms_of(c.attack))),
          k.cell("comp", _whole(time_ms_of(c.release))), k.cell("comp", _whole(c.knee))}}};
}

Table _xover_table(const Crossover& x, const Known& k) {
    // A stored slope of 0 means the filter is off. Each filter has its own key, so one row can be
    // marked "not read" while the other shows its values.
    const auto row = [&](const char* what, const std::string& key, std::uint16_t freq,
                         std::uint8_t slope) -> Row {
        return {what, k.cell(key, _yes_no(slope != 0)), k.cell(key, slope_name(slope)),
                k.cell(key, fixed(freq_hz_of(freq), 1))};
    };
    return {"Crossover",
            {"Filter", "On", "Slope", "Frequency (Hz)"},
            {row("High-pass", "xover/hp", x.hpf_freq, x.hpf_slope),
             row("Low-pass", "xover/lp", x.lpf_freq, x.lpf_slope)},
            true};
}

Table _limiter_table(const Limiter& l, const Known& k) {
    // An index the ratio table lacks reads as the bare number, as the reader gives it.
    return {"Limiter",
            {"Active", "Threshold (dB)", "Attack (ms)", "Release (ms)", "Ratio", "Knee (dB)"},
            {{k.cell("limiter", _yes_no(limiter_on(l))),
              k.cell("limiter", fixed(threshold_db_of(l.threshold), 1)),
              k.cell("limiter", _whole(time_ms_of(l.attack))),
              k.cell("limiter", _whole(time_ms_of(l.release))),
              k.cell("limiter", table_name(COMP_RATIO_NAMES, l.ratio, "")),
              k.cell("limiter", _whole(l.knee))}}};
}

std::vector<BandShape> _shapes(std::span<const EqBand> bands, std::uint16_t bypass) {
    std::vector<BandShape> out;
    for (std::size_t b = 0; b < bands.size(); ++b)
        out.push_back({eq_type_index(bands[b].type), freq_hz_of(bands[b].freq),
                       eq_gain_db_of(bands[b].gain), q_of(bands[b].q), bit_set(bypass, b)});
    return out;
}

// With slope 0 the filter is off and xover_db gives 0, so the list index matters only for a filter
// that is on.
FilterShape _filter(std::uint16_t freq, std::uint8_t slope) {
    return {slope != 0, freq_hz_of(freq), slope_list_index(slope)};
}

// The curve, when every value it rests on was read: a curve drawn from guessed bands would
// look like the truth.
std::optional<Plot> _plot(std::span<const EqBand> bands, std::uint16_t bypass,
                          const Crossover* xover, const Known& k) {
    // Bypassed bands are checked as well, since the bypass bit hangs on the same key as the band.
    for (std::size_t b = 0; b < bands.size(); ++b)
        if (!k.read("eq/" + std::to_string(b))) return std::nullopt;
    if (xover && (!k.read("xover/hp") || !k.read("xover/lp"))) return std::nullopt;
    // Each biquad is worked out once, before the loop over the frequencies. Bands act one after
    // another, so their dB levels add: +6 and -2 at one frequency make +4. With no running band,
    // eq_db still gets a 0 for each point and draws a flat line.
    std::vector<Biquad> running;
    for (const auto& shape : _shapes(bands, bypass))
        if (const auto co = band_biquad(shape)) running.push_back(*co);
    Plot plot;
    for (double f : response_axis()) {
        double sum = 0;
        for (const auto& co : running) sum += biquad_db(co, f);
        plot.eq_db.push_back(sum);
        // xover_db stays empty for a channel without a crossover, which is how the drawing code
        // knows to leave that curve out. A filter that is off adds 0.
        if (xover)
            plot.xover_db.push_back(xover_db(_filter(xover->hpf_freq, xover->hpf_slope), f, true) +
                                    xover_db(_filter(xover->lpf_freq, xover->lpf_slope), f, false));
    }
    return plot;
}

// An unread name gives the bare label, just as an empty one does; the Name cell of the channel
// table tells the two apart.
std::string _heading(const std::string& label, const NameField& name, const Known& k) {
    if (!k.read("name")) return label;
    const std::string text = name_text(name);
    return text.empty() ? label : label + " · " + text;
}

// The other members of a channel's link group, by label.
std::string _linked_with(const std::vector<unsigned>& masks, int pos, bool output) {
    std::string out;
    // link_members includes the channel itself, even when it is alone, so it is skipped here and
    // an empty list means "none".
    for (int q : link_members(masks, pos)) {
        if (q == pos) continue;
        if (!out.empty()) out += ", ";
        out += (output ? ChannelId::output(q) : ChannelId::input(q)).label();
    }
    return out.empty() ? "none" : out;
}

template <class Channels>
void _link_rows(Table& links, const SheetSection& s, const Channels& channels, bool output) {
    std::vector<unsigned> masks;
    bool all_read = true;
    // The masks are gathered first, because a channel's group can come from another channel's
    // mask. One unread mask therefore marks the whole "Linked with" column, while the mask column
    // is still judged channel by channel.
    for (std::size_t p = 0; p < channels.size(); ++p) {
        masks.push_back(channels[p].link);
        all_read = all_read && Known(s.unread, output, p).read("link_mask");
    }
    // A group rests on every mask of its block.
    for (std::size_t p = 0; p < channels.size(); ++p) {
        const Known k(s.unread, output, p);
        const int pos = static_cast<int>(p);
        links.rows.push_back({(output ? ChannelId::output(pos) : ChannelId::input(pos)).label(),
                              k.cell("link_mask", _whole(masks[p])),
                              all_read ? _linked_with(masks, pos, output) : NOT_READ});
    }
}

std::vector<Table> _unit_tables(const SheetSection& s) {
    const Preset& p = s.preset;
    Table routing{"Routing", {"Output"}, {}, true}, mix{"Mix levels (dB)", {"Output"}, {}, true};
    // Both tables have a column for each input and a row for each output, so the size of an
    // output's `mix` has to match INPUT_COUNT for the cells to stand under their heads.
    for (int i = 0; i < INPUT_COUNT; ++i) {
        routing.head.push_back(ChannelId::input(i).label());
        mix.head.push_back(ChannelId::input(i).label());
    }
    for (std::size_t j = 0; j < p.outputs.size(); ++j) {
        const Known k(s.unread, true, j);
        const auto& out = p.outputs[j];
        const std::string label = ChannelId::output(static_cast<int>(j)).label();
        Row r{label}, m{label};
        for (std::size_t i = 0; i < out.mix.size(); ++i) {
            // Bit i of the routing word stands for input i: 5 (binary 101) switches on the first
            // and third inputs. Each key holds for the whole output, so an unread one marks the
            // full row.
            r.push_back(k.cell("matrix", bit_set(out.routing, i) ? "on" : "off"));
            m.push_back(k.cell("matrix_db", fixed(gain_db_of(out.mix[i]), 2)));
        }
        routing.rows.push_back(std::move(r));
        mix.rows.push_back(std::move(m));
    }
    Table links{"Links", {"Channel", "Link mask", "Linked with"}, {}, true};
    _link_rows(links, s, p.inputs, false);
    _link_rows(links, s, p.outputs, true);
    return {routing, mix, links};
}

const char* _key_words(const std::string& key) {
    // The match is exact, and an unlisted key gives nullptr. "limiter" and "lim" share the same
    // words, which lets section_content list the limiter once.
    static const std::pair<const char*, const char*> WORDS[] = {
        {"name", "name"},          {"gain", "gain"},
        {"delay", "delay"},        {"polarity", "polarity"},
        {"muted", "mute"},         {"gate", "gate"},
        {"comp", "compressor"},    {"link_mask", "links"},
        {"matrix", "routing"},     {"matrix_db", "mix levels"},
        {"xover/hp", "high-pass"}, {"xover/lp", "low-pass"},
        {"limiter", "limiter"},    {"lim", "limiter"},
    };
    for (const auto& [k, words] : WORDS)
        if (key == k) return words;
    return nullptr;
}

}  // namespace

std::vector<int> link_members(const std::vector<unsigned>& masks, int pos) {
    const int count = static_cast<int>(masks.size());
    // Bits at or above the number of channels are dropped. The shift needs `count` to stay below
    // the width of unsigned.
    const unsigned all = (1u << count) - 1;
    for (const unsigned m : masks) {
        const unsigned mask = m & all;
        // The first mask that names two or more channels, `pos` among them, wins, whichever
        // channel it belongs to. With masks {3, 0, 12, 0}, position 1 gets {0, 1} from mask 3
        // although its own mask is 0, and position 3 gets {2, 3} from mask 12. A mask naming one
        // channel links nothing.
        if (std::popcount(mask) >= 2 && ((mask >> pos) & 1u)) {
            std::vector<int> group;
            for (int q = 0; q < count; ++q)
                if ((mask >> q) & 1u) group.push_back(q);
            return group;
        }
    }
    return {pos};
}

SheetSection file_section(const std::string& path, const std::string& preset_name,
                          const Preset& preset) {
    SheetSection s;
    s.source = path;
    s.preset_name = preset_name;
    s.preset = preset;
    return s;
}

// The address is also the source, which the title block prints as "the unit at ...". `unread` is
// taken by value and moved into the section.
SheetSection unit_section(const std::string& unit_name, const std::string& address, bool connected,
                          const std::string& preset_name, const Preset& preset, Unread unread) {
    SheetSection s = file_section(address, preset_name, preset);
    s.unit_name = unit_name;
    s.address = address;
    s.from = From::unit;
    s.connected = connected;
    s.unread = std::move(unread);
    return s;
}

SheetSection show_unit_section(const std::string& path, const std::string& unit_name,
                               const std::string& role, const std::string& address,
                               const std::string& preset_name, const Preset& preset) {
    SheetSection s = file_section(path, preset_name, preset);
    s.unit_name = unit_name;
    s.role = role;
    s.address = address;
    s.from = From::show;
    return s;
}

double speed_of_sound(double celsius) {
    // The finite test is needed for NaN, which fails both comparisons and would otherwise pass as
    // in range.
    if (!std::isfinite(celsius) || celsius < -40 || celsius > 60)
        throw std::invalid_argument("temperature: " + fixed(celsius, 1) +
                                    " °C is outside -40 to 60 °C");
    // 0 °C gives 331.3 m/s, and 20 °C gives 331.3 * sqrt(1.0732) = 343.2. The lower limit of -40
    // keeps the root's argument well above zero.
    return 331.3 * std::sqrt(1 + celsius / 273.15);
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return NOT_READ;
    char text[64];
    // -0.04 to one decimal comes out as "-0.0" and loses its sign below; "-0.5" keeps it, because
    // the 5 is found.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // A value that rounds to zero prints without a sign.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string unread_words(const std::string& path) {
    const bool output = path.rfind("/outputs/", 0) == 0;
    if (!output && path.rfind("/inputs/", 0) != 0) return path;
    // 9 and 8 are the lengths of the two prefixes. "/outputs/2/eq/0" gives index 2 and key "eq/0",
    // which reads as EQ band 1 of that output, numbered as in the EQ table. A path of another
    // shape or with an unknown key comes back unchanged.
    const std::size_t at = output ? 9 : 8, slash = path.find('/', at);
    if (slash == std::string::npos) return path;
    const int index = std::atoi(path.substr(at, slash - at).c_str());
    const std::string label = (output ? ChannelId::output(index) : ChannelId::input(index)).label();
    const std::string key = path.substr(slash + 1);
    if (key.rfind("eq/", 0) == 0)
        return label + " EQ band " + std::to_string(std::atoi(key.c_str() + 3) + 1);
    const char* words = _key_words(key);
    return words ? label + " " + words : path;
}

SectionContent section_content(const SheetSection& s, const SheetOptions& options) {
    // Comes first, so a temperature outside the range throws before any table is made.
    const double speed = speed_of_sound(options.temperature_c);
    SectionContent out;
    out.heading = !s.unit_name.empty() ? s.unit_name
                  : !s.address.empty() ? s.address
                                       : std::filesystem::path(s.source).filename().string();
    // The linear search drops repeats while keeping the order of the paths. This loop has to
    // finish before the title block is filled, which prints the size of the list.
    for (const auto& path : s.unread.paths) {
        // The limiter's threshold is one place for its switch and one for its settings.
        const std::string words = unread_words(path);
        if (std::find(out.unread.begin(), out.unread.end(), words) == out.unread.end())
            out.unread.push_back(words);
    }
    const bool show = s.from == From::show;
    std::vector<std::vector<std::string>> what = {
        {"Show", options.show.empty() ? "none" : options.show},
        {"Unit", s.unit_name.empty() ? "no name" : s.unit_name}};
    if (show) what.push_back({"Role", s.role.empty() ? "none" : s.role});
    what.push_back({"Address", !s.address.empty() ? s.address : show ? "no address" : "none"});
    what.push_back({"Preset", s.preset_name.empty() ? "no name" : s.preset_name});
    what.push_back({"Values from", s.from == From::unit ? "the unit at " + s.source
                                   : show               ? "the show file " + s.source
                                                        : "the file " + s.source});
    what.push_back({"Unit connected", s.from == From::file ? "not asked (a file)"
                                      : show               ? "not asked (a show file)"
                                      : s.connected        ? "yes"
                                                           : "no: the values as last read"});
    for (auto& row : std::vector<std::vector<std::string>>{
             {"Made", options.made_at},
             {"Program version", options.version},
             {"Air temperature (°C)", fixed(options.temperature_c, 1)},
             {"Speed of sound (m/s)", fixed(speed, 1)},
             {"Values not read",
              out.unread.empty() ? "none" : _whole(static_cast<long long>(out.unread.size()))}})
        what.push_back(std::move(row));
    out.title_block = {"Sheet", {"What", "Value"}, std::move(what), true};

    const Preset& p = s.preset;
    // The four tables go in a fixed order: the PDF takes the first as the channel table, puts the
    // second beside the plot and sets the other two below. An input has no crossover, so its plot
    // gets nullptr.
    for (std::size_t i = 0; i < p.inputs.size(); ++i) {
        const auto& in = p.inputs[i];
        const Known k(s.unread, false, i);
        const std::string label = ChannelId::input(static_cast<int>(i)).label();
        out.channels.push_back({label,
                                _heading(label, in.name, k),
                                {_channel_table(in, bit_set(p.in_mute, i), k, speed),
                                 _eq_table(in.eq, p.in_eq_bypass[i], k), _gate_table(in.gate, k),
                                 _comp_table(in.comp, k)},
                                _plot(in.eq, p.in_eq_bypass[i], nullptr, k)});
    }
    // The position j picks the mute bit, the bypass word and the unread prefix alike, so these
    // must keep the order of `outputs`.
    for (std::size_t j = 0; j < p.outputs.size(); ++j) {
        const auto& o = p.outputs[j];
        const Known k(s.unread, true, j);
        const std::string label = ChannelId::output(static_cast<int>(j)).label();
        out.channels.push_back({label,
                                _heading(label, o.name, k),
                                {_channel_table(o, bit_set(p.out_mute, j), k, speed),
                                 _eq_table(o.eq, p.out_eq_bypass[j], k), _xover_table(o.xover, k),
                                 _limiter_table(o.limiter, k)},
                                _plot(o.eq, p.out_eq_bypass[j], &o.xover, k)});
    }
    out.unit_tables = _unit_tables(s);
    return out;
}

}  // namespace d73::sheet
