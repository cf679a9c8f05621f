#include "prs/prs_parser.hpp"

#include <algorithm>

#include "prs/file_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/layout.hpp"
#include "prs/text_forms.hpp"
#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"

namespace d73 {

using nlohmann::ordered_json;

namespace {

std::uint8_t _byte(ByteView buf, std::size_t off) { return off < buf.size() ? buf[off] : 0; }

ByteView _slice(ByteView buf, std::size_t off, std::size_t len) {
    if (off >= buf.size()) return {};
    return buf.subspan(off, std::min(len, buf.size() - off));
}

std::string _hex(ByteView bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += HEX[b >> 4];
        out += HEX[b & 0xF];
    }
    return out;
}

template <typename Map>
std::string _table_name(const Map& table, int key, const std::string& fallback_prefix) {
    const auto it = table.find(key);
    return it != table.end() ? it->second : fallback_prefix + std::to_string(key);
}

bool _bit(std::uint16_t word, int n) { return n >= 0 && n < 16 && ((word >> n) & 1) != 0; }

ordered_json _gate(ByteView p) {
    const auto thresh = _pu16(p, GATE_THRESH_OFF);
    ordered_json g;
    g["active"] = thresh != 0;
    g["threshold_db"] = dyn_thresh_db(thresh);
    g["attack_ms"] = dyn_time_ms(_pu16(p, GATE_ATTACK_OFF));
    g["hold_ms"] = dyn_time_ms(_pu16(p, GATE_HOLD_OFF));
    g["release_ms"] = dyn_time_ms(_pu16(p, GATE_RELEASE_OFF));
    return g;
}

ordered_json _compressor(ByteView p) {
    const auto ratio = _pu16(p, COMP_RATIO_OFF);
    const auto type = _byte(p, COMP_TYPE_OFF);
    ordered_json c;
    c["active"] = ratio != 0;
    c["ratio"] = _table_name(COMP_RATIO_NAMES, ratio, "idx");
    c["threshold_db"] = dyn_thresh_db(_pu16(p, COMP_THRESH_OFF));
    c["attack_ms"] = dyn_time_ms(_pu16(p, COMP_ATTACK_OFF));
    c["release_ms"] = dyn_time_ms(_pu16(p, COMP_RELEASE_OFF));
    c["knee_db"] = _pu16(p, COMP_KNEE_OFF);
    c["type_idx"] = type;
    c["type"] = _table_name(COMP_TYPE_NAMES, type, "idx");
    return c;
}

ordered_json _matrix(ByteView p) {
    const auto routing = _byte(p, OUT_ROUTING_OFF);
    ordered_json mix = ordered_json::array();
    for (int i = 0; i < static_cast<int>(N_INPUTS); ++i) {
        const auto raw = _pu16(p, OUT_MATRIX_OFF + 2 * static_cast<std::size_t>(i));
        ordered_json m;
        m["from_input"] = i + 1;
        m["assigned"] = _bit(routing, i);
        m["raw"] = raw;
        m["db"] = gain_value_to_db(raw);
        mix.push_back(std::move(m));
    }
    return mix;
}

std::string _slope_name(std::uint8_t b) { return _table_name(XOVER_SLOPE_NAMES, b, "idx"); }

ordered_json _xover(ByteView p) {
    const auto hpf = _byte(p, XOVER_HPF_SLOPE_OFF);
    const auto lpf = _byte(p, XOVER_LPF_SLOPE_OFF);
    ordered_json x;
    x["hpf_enabled"] = hpf != 0;
    x["hpf_freq_hz"] = freq_value_to_hz(_pu16(p, XOVER_HPF_FREQ_OFF));
    x["hpf_slope"] = _slope_name(hpf);
    x["lpf_enabled"] = lpf != 0;
    x["lpf_freq_hz"] = freq_value_to_hz(_pu16(p, XOVER_LPF_FREQ_OFF));
    x["lpf_slope"] = _slope_name(lpf);
    return x;
}

ordered_json _limiter(ByteView p) {
    const auto thresh = _pu16(p, LIM_THRESH_OFF);
    const auto ratio = _pu16(p, LIM_RATIO_OFF);
    ordered_json l;
    l["active"] = thresh < LIM_OFF_THRESH_RAW;
    l["threshold_db"] = dyn_thresh_db(thresh);
    l["attack_ms"] = dyn_time_ms(_pu16(p, LIM_ATTACK_OFF));
    l["release_ms"] = dyn_time_ms(_pu16(p, LIM_RELEASE_OFF));
    l["ratio_idx"] = ratio;
    l["ratio"] = _table_name(COMP_RATIO_NAMES, ratio, "");
    l["knee_db"] = _pu16(p, LIM_KNEE_OFF);
    return l;
}

}  // namespace

std::string _name(ByteView buf, std::size_t off, std::size_t length) {
    const ByteView field = _slice(buf, off, length);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return latin1_to_utf8(field.first(static_cast<std::size_t>(end - field.begin())));
}

std::uint16_t _pu16(ByteView params, std::size_t off) {
    return static_cast<std::uint16_t>(_byte(params, off) | (_byte(params, off + 1) << 8));
}

std::uint16_t _bu16(ByteView buf, std::size_t off) { return _pu16(buf, off); }

ordered_json _decode_eq(ByteView params, std::size_t eq_base, std::uint16_t bypass_mask,
                        std::size_t n_bands) {
    ordered_json bands = ordered_json::array();
    for (std::size_t b = 0; b < n_bands; ++b) {
        const std::size_t base = eq_base + EQ_STRIDE * b;
        ordered_json band;
        band["band"] = b + 1;
        band["type"] = _table_name(EQ_TYPE_NAMES, _byte(params, base + 5), "type");
        band["gain_db"] = eq_value_to_db(_pu16(params, base));
        band["freq_hz"] = freq_value_to_hz(_pu16(params, base + 2));
        band["q"] = q_value_to_q(_byte(params, base + 4));
        band["bypassed"] = _bit(bypass_mask, static_cast<int>(b));
        bands.push_back(std::move(band));
    }
    return bands;
}

ordered_json parse_channel(ByteView buf, std::size_t block_off, std::size_t params_len,
                           bool is_output, int idx) {
    const ByteView p = _slice(buf, block_off + NAME_LEN, params_len);
    const auto gain_raw = _pu16(p, params_len - GAIN_FROM_END);
    const auto delay = _pu16(p, params_len - DELAY_FROM_END);
    const std::size_t link_off = is_output ? OUT_LINK_OFF : IN_LINK_OFF;

    ordered_json ch;
    ch["name"] = _name(buf, block_off, NAME_LEN);
    ch["gain_raw"] = gain_raw;
    ch["gain_db"] = gain_value_to_db(gain_raw);
    ch["delay_samples"] = delay;
    ch["delay_ms"] = samples_to_delay_ms(delay);
    ch["params_hex"] = _hex(p);
    ch["link_mask"] = p.size() > link_off ? p[link_off] : 0;

    const std::size_t word_idx = static_cast<std::size_t>(idx);
    if (!is_output) {
        ch["muted"] = _bit(_bu16(buf, IN_MUTE_OFF), idx);
        ch["polarity_180"] = _byte(p, POLARITY_OFF) != 0;
        ch["eq_bands"] = _decode_eq(p, EQ_BASE_IN, _bu16(buf, IN_EQ_BYPASS_OFF + 2 * word_idx),
                                    EQ_BANDS_IN);
        ch["gate"] = _gate(p);
        ch["compressor"] = _compressor(p);
    } else {
        ch["muted"] = _bit(_bu16(buf, OUT_MUTE_OFF), idx);
        ch["eq_bands"] = _decode_eq(p, EQ_BASE_OUT,
                                    _bu16(buf, OUT_EQ_BYPASS_OFF + 2 * word_idx), EQ_BANDS_OUT);
        ch["polarity_180"] = _byte(p, OUT_POLARITY_OFF) != 0;
        ch["matrix_mix"] = _matrix(p);
        ch["xover"] = _xover(p);
        ch["limiter"] = _limiter(p);
    }
    return ch;
}

const std::vector<std::string>& fir_slot_labels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> l = {"InA", "InB", "InC", "InD"};
        for (std::size_t n = 1; n <= N_OUTPUTS; ++n) l.push_back("Out" + std::to_string(n));
        return l;
    }();
    return labels;
}

ordered_json parse_bytes(ByteView data, const std::string& file) {
    const ByteView head = data.first(std::min(data.size(), MAGIC_LEN));
    if (head.size() != MAGIC_LEN || !std::equal(head.begin(), head.end(), MAGIC.begin())) {
        throw PrsError("Not a ZURO73 preset (magic was " + bytes_literal(head) + ")");
    }
    if (data.size() < MIN_PRS_LEN) {
        throw PrsError("Preset file too short: " + std::to_string(data.size()) +
                       " bytes, the channel blocks and global area need " +
                       std::to_string(MIN_PRS_LEN));
    }

    ordered_json rec;
    rec["file"] = file;
    rec["size"] = data.size();
    rec["magic"] = latin1_to_utf8(head);
    rec["preset_name"] = _name(data, PRESET_NAME_OFF, PRESET_NAME_LEN);

    ordered_json inputs = ordered_json::array();
    for (std::size_t i = 0; i < N_INPUTS; ++i) {
        inputs.push_back(parse_channel(data, INPUT_BASE + INPUT_STRIDE * i, IN_PARAMS_LEN, false,
                                       static_cast<int>(i)));
    }
    ordered_json outputs = ordered_json::array();
    for (std::size_t j = 0; j < N_OUTPUTS; ++j) {
        outputs.push_back(parse_channel(data, OUTPUT_BASE + OUTPUT_STRIDE * j, OUT_PARAMS_LEN,
                                        true, static_cast<int>(j)));
    }
    rec["inputs"] = std::move(inputs);
    rec["outputs"] = std::move(outputs);

    const auto& labels = fir_slot_labels();
    ordered_json slots = ordered_json::array();
    for (std::size_t k = 0; k < N_FIR_NAMES; ++k) {
        const std::string filename = _name(data, FIR_NAMES_OFF + FIR_NAME_LEN * k, FIR_NAME_LEN);
        // Any slot's placeholder counts, not only the slot's own.
        const bool placeholder = std::any_of(labels.begin(), labels.end(),
                                             [&](const std::string& l) { return filename == l + "File"; });
        ordered_json slot;
        slot["slot"] = labels[k];
        slot["filename"] = filename;
        slot["loaded"] = !filename.empty() && !placeholder;
        slots.push_back(std::move(slot));
    }
    rec["fir_files"] = std::move(slots);

    const ByteView block = _slice(data, FIR_BLOCK_OFF, FIR_BLOCK_LEN);
    const auto non_ff = std::count_if(block.begin(), block.end(), [](std::uint8_t b) { return b != 0xFF; });
    ordered_json fir;
    fir["offset"] = FIR_BLOCK_OFF;
    fir["tap_count"] = FIR_TAP_COUNT;
    fir["tap_bytes"] = FIR_TAP_BYTES;
    fir["non_ff_bytes"] = non_ff;
    fir["all_empty"] = non_ff < FIR_EMPTY_BELOW;
    fir["note"] = "0xFF = unused tap. Save a real FIR file to confirm int32 vs float32.";
    rec["fir_block"] = std::move(fir);
    return rec;
}

ordered_json parse(const std::filesystem::path& path) {
    return parse_bytes(read_file_bytes(path), path.string());
}

}  // namespace d73
