#include "prs/prs_parser.hpp"
#include "prs/prs_parser_detail.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "prs/file_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/image_bytes.hpp"
#include "prs/layout.hpp"
#include "prs/preset.hpp"
#include "prs/text_forms.hpp"
#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"

namespace d73 {

using nlohmann::ordered_json;

namespace {

ByteView slice(ByteView buf, std::size_t off, std::size_t len) {
    if (off >= buf.size()) return {};
    return buf.subspan(off, std::min(len, buf.size() - off));
}

std::string hex(ByteView bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        out[2 * k] = HEX[bytes[k] >> 4];
        out[2 * k + 1] = HEX[bytes[k] & 0xF];
    }
    return out;
}

// Bytes other than 0xFF, eight at a time: the FIR block is 64 KiB and read whole.
std::size_t count_not_ff(ByteView bytes) {
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    std::size_t n = 0;
    std::size_t k = 0;
    for (; k + 8 <= bytes.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + k, sizeof w);
        w = ~w;  // an 0xFF byte becomes 0
        n += static_cast<std::size_t>(std::popcount((((w & LOW7) + LOW7) | w) & HIGH));
    }
    for (; k < bytes.size(); ++k) n += bytes[k] != 0xFF ? 1 : 0;
    return n;
}

template <typename Map>
std::string table_name(const Map& table, int key, const char* fallback_prefix) {
    const auto it = table.find(key);
    return it != table.end() ? it->second : fallback_prefix + std::to_string(key);
}

ordered_json band_record(const EqBand& b, std::size_t n, bool bypassed) {
    ordered_json band;
    band["band"] = n + 1;
    band["type"] = table_name(EQ_TYPE_NAMES, b.type, "type");
    band["gain_db"] = eq_value_to_db(b.gain);
    band["freq_hz"] = freq_value_to_hz(b.freq);
    band["q"] = q_value_to_q(b.q);
    band["bypassed"] = bypassed;
    return band;
}

template <std::size_t N>
ordered_json bands_record(const std::array<EqBand, N>& eq, std::uint16_t bypass_word) {
    ordered_json bands = ordered_json::array();
    for (std::size_t b = 0; b < N; ++b) bands.push_back(band_record(eq[b], b, bit_set(bypass_word, b)));
    return bands;
}

ordered_json gate_record(const Gate& gate) {
    ordered_json g;
    g["active"] = gate.threshold != 0;
    g["threshold_db"] = dyn_thresh_db(gate.threshold);
    g["attack_ms"] = dyn_time_ms(gate.attack);
    g["hold_ms"] = dyn_time_ms(gate.hold);
    g["release_ms"] = dyn_time_ms(gate.release);
    return g;
}

ordered_json compressor_record(const Compressor& comp) {
    ordered_json c;
    c["active"] = comp.ratio != 0;
    c["ratio"] = table_name(COMP_RATIO_NAMES, comp.ratio, "idx");
    c["threshold_db"] = dyn_thresh_db(comp.threshold);
    c["attack_ms"] = dyn_time_ms(comp.attack);
    c["release_ms"] = dyn_time_ms(comp.release);
    c["knee_db"] = comp.knee;
    c["type_idx"] = comp.type;
    c["type"] = table_name(COMP_TYPE_NAMES, comp.type, "idx");
    return c;
}

ordered_json matrix_record(const OutputChannel& ch) {
    ordered_json mix = ordered_json::array();
    for (std::size_t i = 0; i < ch.mix.size(); ++i) {
        ordered_json m;
        m["from_input"] = i + 1;
        m["assigned"] = bit_set(ch.routing, i);
        m["raw"] = ch.mix[i];
        m["db"] = gain_value_to_db(ch.mix[i]);
        mix.push_back(std::move(m));
    }
    return mix;
}

ordered_json xover_record(const Crossover& xo) {
    ordered_json x;
    x["hpf_enabled"] = xo.hpf_slope != 0;
    x["hpf_freq_hz"] = freq_value_to_hz(xo.hpf_freq);
    x["hpf_slope"] = table_name(XOVER_SLOPE_NAMES, xo.hpf_slope, "idx");
    x["lpf_enabled"] = xo.lpf_slope != 0;
    x["lpf_freq_hz"] = freq_value_to_hz(xo.lpf_freq);
    x["lpf_slope"] = table_name(XOVER_SLOPE_NAMES, xo.lpf_slope, "idx");
    return x;
}

ordered_json limiter_record(const Limiter& lim) {
    ordered_json l;
    l["active"] = lim.threshold < LIM_OFF_THRESH_RAW;
    l["threshold_db"] = dyn_thresh_db(lim.threshold);
    l["attack_ms"] = dyn_time_ms(lim.attack);
    l["release_ms"] = dyn_time_ms(lim.release);
    l["ratio_idx"] = lim.ratio;
    l["ratio"] = table_name(COMP_RATIO_NAMES, lim.ratio, "");
    l["knee_db"] = lim.knee;
    return l;
}

// The keys both kinds of channel begin with.
template <class Ch>
ordered_json channel_head(const Ch& c, ByteView params) {
    ordered_json ch;
    ch["name"] = name_text(c.name);
    ch["gain_raw"] = c.gain;
    ch["gain_db"] = gain_value_to_db(c.gain);
    ch["delay_samples"] = c.delay;
    ch["delay_ms"] = samples_to_delay_ms(c.delay);
    ch["params_hex"] = hex(params);
    ch["link_mask"] = c.link;
    return ch;
}

}  // namespace

ordered_json input_record(const InputChannel& c, bool muted, std::uint16_t bypass_word, ByteView params) {
    ordered_json ch = channel_head(c, params);
    ch["muted"] = muted;
    ch["polarity_180"] = c.polarity != 0;
    ch["eq_bands"] = bands_record(c.eq, bypass_word);
    ch["gate"] = gate_record(c.gate);
    ch["compressor"] = compressor_record(c.comp);
    return ch;
}

ordered_json output_record(const OutputChannel& c, bool muted, std::uint16_t bypass_word, ByteView params) {
    ordered_json ch = channel_head(c, params);
    ch["muted"] = muted;
    ch["eq_bands"] = bands_record(c.eq, bypass_word);
    ch["polarity_180"] = c.polarity != 0;
    ch["matrix_mix"] = matrix_record(c);
    ch["xover"] = xover_record(c.xover);
    ch["limiter"] = limiter_record(c.limiter);
    return ch;
}

ordered_json _decode_eq(ByteView params, std::size_t eq_base, std::uint16_t bypass_mask,
                        std::size_t n_bands) {
    ordered_json bands = ordered_json::array();
    for (std::size_t b = 0; b < n_bands; ++b) {
        bands.push_back(band_record(decode_eq_band(params, eq_base + EQ_STRIDE * b), b, bit_set(bypass_mask, b)));
    }
    return bands;
}

ordered_json parse_channel(ByteView buf, std::size_t block_off, std::size_t params_len,
                           bool is_output, int idx) {
    // Fields of the block read only its own bytes.
    const ByteView block = buf.first(std::min(buf.size(), block_off + NAME_LEN + params_len));
    const ByteView params = slice(buf, block_off + NAME_LEN, params_len);
    const auto n = static_cast<std::size_t>(idx);
    const auto global = [&](const Field& f, std::size_t item) { return u16_at(buf, f.of(0, item) + IMAGE_SHIFT); };
    if (!is_output) {
        return input_record(decode_input(block, block_off), bit_set(global(field::IN_MUTE, 0), n),
                            global(field::IN_EQ_BYPASS, n), params);
    }
    return output_record(decode_output(block, block_off), bit_set(global(field::OUT_MUTE, 0), n),
                         global(field::OUT_EQ_BYPASS, n), params);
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
    rec["preset_name"] = text_at(data, PRESET_NAME_OFF, PRESET_NAME_LEN);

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
        const std::string filename = text_at(data, field::FIR_NAME.of(0, k) + IMAGE_SHIFT, FIR_NAME_LEN);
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

    const auto non_ff = static_cast<long long>(count_not_ff(slice(data, FIR_BLOCK_OFF, FIR_BLOCK_LEN)));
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
