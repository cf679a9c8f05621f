#include "prs/prs_parser.hpp"

#include <algorithm>

#include "common/hex.hpp"
#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"
#include "prs/byte_runs.hpp"
#include "prs/file_bytes.hpp"
#include "prs/image_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/layout.hpp"
#include "prs/preset.hpp"
#include "prs/text_forms.hpp"

namespace d73 {

using nlohmann::ordered_json;

namespace {

ByteView slice(ByteView buf, std::size_t off, std::size_t len) {
    if (off >= buf.size()) return {};
    return buf.subspan(off, std::min(len, buf.size() - off));
}

// Records have fixed, distinct keys: they are appended in order into room made beforehand,
// with none of the look-ups that operator[] makes.
ordered_json object_of(std::size_t n) {
    ordered_json obj = ordered_json::object();
    obj.get_ref<ordered_json::object_t&>().reserve(n);
    return obj;
}

template <class V>
void put(ordered_json& obj, const char* key, V&& value) {
    obj.get_ref<ordered_json::object_t&>().emplace_back(key, std::forward<V>(value));
}

ordered_json array_of(std::size_t n) {
    ordered_json arr = ordered_json::array();
    arr.get_ref<ordered_json::array_t&>().reserve(n);
    return arr;
}

// The value decoders round through text, and a preset holds few distinct raw values: each
// is decoded once per thread and remembered in a small table indexed by the raw value.
double preset_delay_ms(long long samples) {
    return delay_samples_to_ms(samples, PRESET_DELAY_DECIMALS);
}

template <double (*DECODE)(long long)>
double decoded(std::uint16_t raw) {
    struct Entry {
        std::int32_t raw = -1;
        double value = 0;
    };
    static thread_local std::array<Entry, 256> memo{};
    Entry& e = memo[(raw ^ (raw >> 8)) & 0xFF];
    if (e.raw != raw) e = {raw, DECODE(raw)};
    return e.value;
}

template <typename Map>
std::string table_name(const Map& table, int key, const char* fallback_prefix) {
    const auto it = table.find(key);
    return it != table.end() ? it->second : fallback_prefix + std::to_string(key);
}

ordered_json band_record(const EqBand& b, std::size_t n, bool bypassed) {
    ordered_json band = object_of(6);
    put(band, "band", n + 1);
    put(band, "type", table_name(EQ_TYPE_NAMES, b.type, "type"));
    put(band, "gain_db", decoded<eq_gain_raw_to_db>(b.gain));
    put(band, "freq_hz", decoded<freq_raw_to_hz>(b.freq));
    put(band, "q", decoded<q_raw_to_q>(b.q));
    put(band, "bypassed", bypassed);
    return band;
}

template <std::size_t N>
ordered_json bands_record(const std::array<EqBand, N>& eq, std::uint16_t bypass_word) {
    ordered_json bands = array_of(N);
    for (std::size_t b = 0; b < N; ++b)
        bands.push_back(band_record(eq[b], b, bit_set(bypass_word, b)));
    return bands;
}

ordered_json gate_record(const Gate& gate) {
    ordered_json g = object_of(5);
    put(g, "active", gate.threshold != 0);
    put(g, "threshold_db", decoded<threshold_raw_to_db>(gate.threshold));
    put(g, "attack_ms", time_raw_to_ms(gate.attack));
    put(g, "hold_ms", time_raw_to_ms(gate.hold));
    put(g, "release_ms", time_raw_to_ms(gate.release));
    return g;
}

ordered_json compressor_record(const Compressor& comp) {
    ordered_json c = object_of(8);
    put(c, "active", comp.ratio != 0);
    put(c, "ratio", table_name(COMP_RATIO_NAMES, comp.ratio, "idx"));
    put(c, "threshold_db", decoded<threshold_raw_to_db>(comp.threshold));
    put(c, "attack_ms", time_raw_to_ms(comp.attack));
    put(c, "release_ms", time_raw_to_ms(comp.release));
    put(c, "knee_db", comp.knee);
    put(c, "type_idx", comp.type);
    put(c, "type", table_name(COMP_TYPE_NAMES, comp.type, "idx"));
    return c;
}

ordered_json matrix_record(const OutputChannel& ch) {
    ordered_json mix = array_of(ch.mix.size());
    for (std::size_t i = 0; i < ch.mix.size(); ++i) {
        ordered_json m = object_of(4);
        put(m, "from_input", i + 1);
        put(m, "assigned", bit_set(ch.routing, i));
        put(m, "raw", ch.mix[i]);
        put(m, "db", decoded<gain_raw_to_db>(ch.mix[i]));
        mix.push_back(std::move(m));
    }
    return mix;
}

ordered_json xover_record(const Crossover& xo) {
    ordered_json x = object_of(6);
    put(x, "hpf_enabled", xo.hpf_slope != 0);
    put(x, "hpf_freq_hz", decoded<freq_raw_to_hz>(xo.hpf_freq));
    put(x, "hpf_slope", table_name(XOVER_SLOPE_NAMES, xo.hpf_slope, "idx"));
    put(x, "lpf_enabled", xo.lpf_slope != 0);
    put(x, "lpf_freq_hz", decoded<freq_raw_to_hz>(xo.lpf_freq));
    put(x, "lpf_slope", table_name(XOVER_SLOPE_NAMES, xo.lpf_slope, "idx"));
    return x;
}

ordered_json limiter_record(const Limiter& lim) {
    ordered_json l = object_of(7);
    put(l, "active", lim.threshold < LIM_OFF_THRESH_RAW);
    put(l, "threshold_db", decoded<threshold_raw_to_db>(lim.threshold));
    put(l, "attack_ms", time_raw_to_ms(lim.attack));
    put(l, "release_ms", time_raw_to_ms(lim.release));
    put(l, "ratio_idx", lim.ratio);
    put(l, "ratio", table_name(COMP_RATIO_NAMES, lim.ratio, ""));
    put(l, "knee_db", lim.knee);
    return l;
}

// The keys both kinds of channel begin with.
template <class Ch>
ordered_json channel_head(const Ch& c, ByteView params) {
    ordered_json ch = object_of(13);
    put(ch, "name", name_text(c.name));
    put(ch, "gain_raw", c.gain);
    put(ch, "gain_db", decoded<gain_raw_to_db>(c.gain));
    put(ch, "delay_samples", c.delay);
    put(ch, "delay_ms", decoded<preset_delay_ms>(c.delay));
    put(ch, "params_hex", hex(params));
    put(ch, "link_mask", c.link);
    return ch;
}

}  // namespace

ordered_json input_record(const InputChannel& c, bool muted, std::uint16_t bypass_word,
                          ByteView params) {
    ordered_json ch = channel_head(c, params);
    put(ch, "muted", muted);
    put(ch, "polarity_180", c.polarity != 0);
    put(ch, "eq_bands", bands_record(c.eq, bypass_word));
    put(ch, "gate", gate_record(c.gate));
    put(ch, "compressor", compressor_record(c.comp));
    return ch;
}

ordered_json output_record(const OutputChannel& c, bool muted, std::uint16_t bypass_word,
                           ByteView params) {
    ordered_json ch = channel_head(c, params);
    put(ch, "muted", muted);
    put(ch, "eq_bands", bands_record(c.eq, bypass_word));
    put(ch, "polarity_180", c.polarity != 0);
    put(ch, "matrix_mix", matrix_record(c));
    put(ch, "xover", xover_record(c.xover));
    put(ch, "limiter", limiter_record(c.limiter));
    return ch;
}

ordered_json parse_channel(ByteView buf, std::size_t block_off, std::size_t params_len,
                           bool is_output, int idx) {
    // Fields of the block read only its own bytes.
    const ByteView block = buf.first(std::min(buf.size(), block_off + NAME_LEN + params_len));
    const ByteView params = slice(buf, block_off + NAME_LEN, params_len);
    const auto n = static_cast<std::size_t>(idx);
    const auto global = [&](const Field& f, std::size_t item) {
        return u16_at(buf, f.of(0, item) + IMAGE_SHIFT);
    };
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

namespace {

// `data` is the file's start, at least up to the end of the FIR block when the file goes
// that far; `size` is the whole file's length.
ordered_json parse_head(ByteView data, std::size_t size, const std::string& file) {
    const ByteView head = data.first(std::min(data.size(), MAGIC_LEN));
    if (head.size() != MAGIC_LEN || !std::equal(head.begin(), head.end(), MAGIC.begin())) {
        throw PrsError("Not a ZURO73 preset (magic was " + bytes_literal(head) + ")");
    }
    if (size < MIN_PRS_LEN) {
        throw PrsError("Preset file too short: " + std::to_string(size) +
                       " bytes, the channel blocks and global area need " +
                       std::to_string(MIN_PRS_LEN));
    }

    ordered_json rec = object_of(9);
    put(rec, "file", file);
    put(rec, "size", size);
    put(rec, "magic", latin1_to_utf8(head));
    put(rec, "preset_name", text_at(data, PRESET_NAME_OFF, PRESET_NAME_LEN));

    ordered_json inputs = array_of(N_INPUTS);
    for (std::size_t i = 0; i < N_INPUTS; ++i) {
        inputs.push_back(parse_channel(data, INPUT_BASE + INPUT_STRIDE * i, IN_PARAMS_LEN, false,
                                       static_cast<int>(i)));
    }
    ordered_json outputs = array_of(N_OUTPUTS);
    for (std::size_t j = 0; j < N_OUTPUTS; ++j) {
        outputs.push_back(parse_channel(data, OUTPUT_BASE + OUTPUT_STRIDE * j, OUT_PARAMS_LEN, true,
                                        static_cast<int>(j)));
    }
    put(rec, "inputs", std::move(inputs));
    put(rec, "outputs", std::move(outputs));

    const auto& labels = fir_slot_labels();
    ordered_json slots = array_of(N_FIR_NAMES);
    for (std::size_t k = 0; k < N_FIR_NAMES; ++k) {
        const std::string filename =
            text_at(data, field::FIR_NAME.of(0, k) + IMAGE_SHIFT, FIR_NAME_LEN);
        // Any slot's placeholder counts, not only the slot's own.
        const bool placeholder =
            std::any_of(labels.begin(), labels.end(),
                        [&](const std::string& l) { return filename == l + "File"; });
        ordered_json slot = object_of(3);
        put(slot, "slot", labels[k]);
        put(slot, "filename", filename);
        put(slot, "loaded", !filename.empty() && !placeholder);
        slots.push_back(std::move(slot));
    }
    put(rec, "fir_files", std::move(slots));

    const auto non_ff =
        static_cast<long long>(count_not_ff(slice(data, FIR_BLOCK_OFF, FIR_BLOCK_LEN)));
    ordered_json fir = object_of(6);
    put(fir, "offset", FIR_BLOCK_OFF);
    put(fir, "tap_count", FIR_TAP_COUNT);
    put(fir, "tap_bytes", FIR_TAP_BYTES);
    put(fir, "non_ff_bytes", non_ff);
    put(fir, "all_empty", non_ff < FIR_EMPTY_BELOW);
    put(fir, "note", "0xFF = unused tap. Save a real FIR file to confirm int32 vs float32.");
    put(rec, "fir_block", std::move(fir));
    return rec;
}

}  // namespace

ordered_json parse_bytes(ByteView data, const std::string& file) {
    return parse_head(data, data.size(), file);
}

ordered_json parse(const std::filesystem::path& path) {
    // Nothing after the FIR block is read, so the file's start fits a buffer on the stack and
    // no 64 KiB allocation comes and goes with each file.
    std::array<std::uint8_t, PRS_FILE_LEN> room;
    const FileHead head = read_file_head(path, room);
    return parse_head(ByteView(room.data(), head.read), head.size, path.string());
}

}  // namespace d73
