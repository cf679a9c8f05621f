/*
 * Edits a preset held in memory as one byte buffer and writes it back to disk on request. Both
 * ways of building the object check the magic and the minimum length, and the offsets used later
 * rest on that check. A setter checks its channel, turns a field description into a file offset
 * with _at, converts the value to its raw form where needed, and stores it through the write
 * primitives or, for names, by a plain copy. preset and patch instead move a whole typed preset
 * between the buffer and the caller. Nothing reaches the disk before save.
 */
#include "prs/prs_writer.hpp"

#include <algorithm>

#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "protocol/vocab.hpp"
#include "prs/file_bytes.hpp"
#include "prs/latin1.hpp"
#include "prs/layout.hpp"

namespace d73 {

namespace {

std::string _num(long long v) {
    return std::to_string(v);
}

// The match is exact, case included. Callers look the name up while building the arguments of
// _wbyte, so an unknown name throws before the byte is touched.
long long _lookup(const std::map<std::string, int>& table, const std::string& name,
                  const char* what) {
    const auto it = table.find(name);
    if (it == table.end()) throw PrsError(std::string("unknown ") + what + " '" + name + "'");
    return it->second;
}

}  // namespace

// The magic is compared first, so a short file of another kind is reported as the wrong kind and
// not as too short. The size test inside the condition also keeps std::equal from reading past the
// end.
void PrsFile::_check(const Bytes& bytes) {
    if (bytes.size() < MAGIC_LEN || !std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin())) {
        throw PrsError("not a ZURO73 .prs file");
    }
    // Every setter's bytes lie before the FIR name table; a shorter template cannot take them.
    if (bytes.size() < MIN_PRS_LEN) {
        throw PrsError("preset template too short: " + _num(static_cast<long long>(bytes.size())) +
                       " bytes, at least " + _num(MIN_PRS_LEN) + " needed");
    }
}

// Takes the bytes without looking at them. The Unchecked tag is a private type, so outside code
// has to come in through a constructor or factory that runs _check.
PrsFile::PrsFile(Bytes bytes, Unchecked) : buf(std::move(bytes)) {}

PrsFile::PrsFile(const std::filesystem::path& template_path) : buf(read_file_bytes(template_path)) {
    _check(buf);
}

// The check comes before the move, while the bytes are still in the parameter.
PrsFile PrsFile::from_bytes(Bytes bytes) {
    _check(bytes);
    return PrsFile(std::move(bytes), Unchecked{});
}

// Field offsets count from the image, which starts IMAGE_SHIFT bytes into the file, so the decoder
// gets a view that begins there. The minimum length guarantees that the view exists.
Preset PrsFile::preset() const {
    return decode_preset(ByteView(buf).subspan(IMAGE_SHIFT));
}

// Hands out a writable view of the same buffer, so the changes land in place and the setters are
// not involved.
void PrsFile::patch(const Preset& preset) {
    patch_preset(preset, std::span(buf).subspan(IMAGE_SHIFT));
}

// Leaves the buffer as it was, so one object can be patched further and saved again under another
// path.
void PrsFile::save(const std::filesystem::path& path) const {
    write_file_replacing(path, buf);
}

// ---- write primitives ----

void PrsFile::_wu16(std::size_t off, long long value) {
    // Both bytes of the word must fit: with 1474 bytes, offset 1472 is the last one accepted.
    if (off + 2 > buf.size())
        throw PrsError("write beyond the end of the preset at " +
                       _num(static_cast<long long>(off)));
    const std::uint16_t v = low16(value);
    // Words are stored low byte first: 280 is 0x0118 and becomes 18 01.
    buf[off] = static_cast<std::uint8_t>(v & 0xFF);
    buf[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint8_t file_byte(long long value, std::size_t file_offset) {
    // Tested before the cast, which would otherwise wrap: 256 would be stored as 0 and -1 as 255.
    if (value < 0 || value > 255) {
        throw PrsError("value " + _num(value) + " does not fit a byte (offset " +
                       _num(static_cast<long long>(file_offset)) + ")");
    }
    return static_cast<std::uint8_t>(value);
}

void PrsFile::_wbyte(std::size_t off, long long value) {
    if (off >= buf.size())
        throw PrsError("write beyond the end of the preset at " +
                       _num(static_cast<long long>(off)));
    // file_byte may throw, and then the old byte stays.
    buf[off] = file_byte(value, off);
}

// For fields whose excess bits are dropped instead of refused: 256 is stored as 0 and -1 as 255,
// so file_byte has nothing to reject here.
void PrsFile::_wbyte_masked(std::size_t off, long long value) {
    _wbyte(off, value & 0xFF);
}

void PrsFile::_set_bit(std::size_t off, long long bit, bool on) {
    if (off + 2 > buf.size())
        throw PrsError("write beyond the end of the preset at " +
                       _num(static_cast<long long>(off)));
    // A bit outside the word is ignored without an error, so callers that need a refusal must
    // check the number themselves first.
    if (bit < 0 || bit >= 16) return;
    // Reads the word in the byte order _wu16 writes, so the other 15 bits survive. Bit 9, for
    // example, has the mask 0x0200 and changes only the second byte.
    std::uint16_t word = static_cast<std::uint16_t>(buf[off] | (buf[off + 1] << 8));
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    word = on ? static_cast<std::uint16_t>(word | mask) : static_cast<std::uint16_t>(word & ~mask);
    _wu16(off, word);
}

// ---- channel addressing ----

std::size_t PrsFile::_in_channel(int ch) const {
    if (ch < 0 || ch >= static_cast<int>(N_INPUTS))
        throw PrsError("input channel " + _num(ch) + " out of range 0-3");
    return static_cast<std::size_t>(ch);
}

std::size_t PrsFile::_out_channel(int ch) const {
    if (ch < 0 || ch >= static_cast<int>(N_OUTPUTS))
        throw PrsError("output channel " + _num(ch) + " out of range 0-7");
    return static_cast<std::size_t>(ch);
}

std::size_t PrsFile::_channel(bool is_output, int ch) const {
    return is_output ? _out_channel(ch) : _in_channel(ch);
}

namespace {

// File offset of a field's instance.
std::size_t _at(const Field& f, std::size_t ch, std::size_t item = 0) {
    // Field::of counts from the start of the image; the shift makes it an offset into buf.
    return f.of(ch, item) + IMAGE_SHIFT;
}

const Field& _pick(bool is_output, const Field& in, const Field& out) {
    return is_output ? out : in;
}

}  // namespace

// ---- setters ----

void PrsFile::set_name(bool is_output, int ch, std::string_view utf8_name) {
    // The channel is checked here, so a bad channel is reported before a bad name.
    const std::size_t at =
        _at(_pick(is_output, field::IN_NAME, field::OUT_NAME), _channel(is_output, ch));
    Bytes text = utf8_to_latin1(utf8_name);  // fails before anything is written
    // Cuts a long name and fills a short one with zeros, which also clears the rest of a longer
    // old name. Latin-1 has one byte per character, so the cut cannot split one. A name that fills
    // the field has no zero after it.
    text.resize(NAME_LEN, 0);
    std::copy(text.begin(), text.end(), buf.begin() + static_cast<std::ptrdiff_t>(at));
}

void PrsFile::set_preset_name(std::string_view utf8_name) {
    Bytes text = utf8_to_latin1(utf8_name);  // fails before anything is written
    text.resize(PRESET_NAME_LEN, 0);
    std::copy(text.begin(), text.end(), buf.begin() + static_cast<std::ptrdiff_t>(PRESET_NAME_OFF));
}

void PrsFile::set_gain(bool is_output, int ch, double db) {
    _wu16(_at(_pick(is_output, field::IN_GAIN, field::OUT_GAIN), _channel(is_output, ch)),
          gain_db_to_file(db));
}

void PrsFile::set_delay(bool is_output, int ch, double ms) {
    _wu16(_at(_pick(is_output, field::IN_DELAY, field::OUT_DELAY), _channel(is_output, ch)),
          delay_ms_to_samples(ms));
}

void PrsFile::set_polarity(bool is_output, int ch, bool inverted) {
    _wbyte(_at(_pick(is_output, field::IN_POLARITY, field::OUT_POLARITY), _channel(is_output, ch)),
           inverted ? 1 : 0);
}

void PrsFile::set_mute(bool is_output, int ch, bool muted) {
    // The channel serves as a bit number below, and _set_bit would accept 8 to 15 and set a bit
    // that belongs to no channel.
    _channel(is_output, ch);  // range check
    // All channels of a kind share one mute word, hence instance 0 with the channel as the bit.
    _set_bit(_at(_pick(is_output, field::IN_MUTE, field::OUT_MUTE), 0), ch, muted);
}

void PrsFile::set_eq_band(bool is_output, int ch, int band, const EqBandArgs& a) {
    const std::size_t c = _channel(is_output, ch);
    const std::size_t n_bands = is_output ? EQ_BANDS_OUT : EQ_BANDS_IN;
    if (band < 0 || static_cast<std::size_t>(band) >= n_bands) {
        throw PrsError("EQ band " + _num(band) + " out of range 0-" +
                       _num(static_cast<long long>(n_bands) - 1));
    }
    const auto b = static_cast<std::size_t>(band);
    using namespace field;
    // Each value is converted and stored before the next is looked at. If type_name is unknown, a
    // gain, frequency and Q given in the same call are already in the buffer.
    if (a.gain_db)
        _wu16(_at(_pick(is_output, IN_EQ_GAIN, OUT_EQ_GAIN), c, b), eq_gain_db_to_file(*a.gain_db));
    if (a.freq_hz)
        _wu16(_at(_pick(is_output, IN_EQ_FREQ, OUT_EQ_FREQ), c, b), freq_hz_to_file(*a.freq_hz));
    if (a.q) _wbyte(_at(_pick(is_output, IN_EQ_Q, OUT_EQ_Q), c, b), q_to_file(*a.q));
    const std::size_t type_at = _at(_pick(is_output, IN_EQ_TYPE, OUT_EQ_TYPE), c, b);
    if (a.type_name) _wbyte(type_at, _lookup(EQ_TYPE_INDEX, *a.type_name, "EQ type"));
    // Goes to the same byte as the name, so the index wins when both are given.
    if (a.type_idx) _wbyte(type_at, whole_part(*a.type_idx, "EQ type index"));
    // Bypass is one word per channel with a bit per band, so here the channel is passed as the
    // item and the band becomes the bit.
    if (a.bypassed)
        _set_bit(_at(_pick(is_output, IN_EQ_BYPASS, OUT_EQ_BYPASS), 0, c), band, *a.bypassed);
}

void PrsFile::set_matrix(int out_ch, int in_ch, const MatrixArgs& a) {
    const std::size_t c = _out_channel(out_ch);
    if (in_ch < 0 || in_ch >= static_cast<int>(N_INPUTS))
        throw PrsError("input channel " + _num(in_ch) + " out of range 0-3");
    // Level and assignment are stored apart: taking an input off the output keeps its level.
    if (a.db)
        _wu16(_at(field::OUT_MIX_LEVEL, c, static_cast<std::size_t>(in_ch)),
              gain_db_to_file(*a.db));
    if (a.assigned) {
        const std::size_t at = _at(field::OUT_ROUTING, c);
        // One byte holds a bit per input, so it is read and changed, not replaced. From 0x05,
        // assigning input 1 gives 0x07, and removing input 2 gives 0x01.
        const std::uint8_t routing = buf[at];
        const long long bit = 1LL << in_ch;
        _wbyte(at, *a.assigned ? (routing | bit) : (routing & ~bit));
    }
}

void PrsFile::set_xover(int out_ch, const XoverArgs& a) {
    const std::size_t c = _out_channel(out_ch);
    using namespace field;
    // Both frequencies are written first, then the slopes by name, then the slopes by index. An
    // index therefore overrides a name for the same filter, and an unknown slope name leaves new
    // frequencies behind.
    if (a.hpf_freq) _wu16(_at(OUT_HPF_FREQ, c), freq_hz_to_file(*a.hpf_freq));
    if (a.lpf_freq) _wu16(_at(OUT_LPF_FREQ, c), freq_hz_to_file(*a.lpf_freq));
    if (a.hpf_slope)
        _wbyte(_at(OUT_HPF_SLOPE, c), _lookup(XOVER_SLOPE_INDEX, *a.hpf_slope, "crossover slope"));
    if (a.lpf_slope)
        _wbyte(_at(OUT_LPF_SLOPE, c), _lookup(XOVER_SLOPE_INDEX, *a.lpf_slope, "crossover slope"));
    if (a.hpf_slope_idx) _wbyte(_at(OUT_HPF_SLOPE, c), whole_part(*a.hpf_slope_idx, "slope index"));
    if (a.lpf_slope_idx) _wbyte(_at(OUT_LPF_SLOPE, c), whole_part(*a.lpf_slope_idx, "slope index"));
}

void PrsFile::set_gate(int in_ch, const GateArgs& a) {
    const std::size_t c = _in_channel(in_ch);
    using namespace field;
    if (a.threshold_db) _wu16(_at(IN_GATE_THRESH, c), threshold_db_to_file(*a.threshold_db));
    if (a.attack_ms) _wu16(_at(IN_GATE_ATTACK, c), time_ms_to_file(*a.attack_ms));
    if (a.hold_ms) _wu16(_at(IN_GATE_HOLD, c), time_ms_to_file(*a.hold_ms));
    if (a.release_ms) _wu16(_at(IN_GATE_RELEASE, c), time_ms_to_file(*a.release_ms));
}

void PrsFile::set_compressor(int in_ch, const CompressorArgs& a) {
    const std::size_t c = _in_channel(in_ch);
    using namespace field;
    // The ratio is a 16-bit word, unlike the EQ type and slope indices, so the 0-255 limit of
    // file_byte does not apply.
    if (a.ratio_idx) _wu16(_at(IN_COMP_RATIO, c), whole_part(*a.ratio_idx, "ratio index"));
    if (a.threshold_db) _wu16(_at(IN_COMP_THRESH, c), threshold_db_to_file(*a.threshold_db));
    if (a.attack_ms) _wu16(_at(IN_COMP_ATTACK, c), time_ms_to_file(*a.attack_ms));
    if (a.release_ms) _wu16(_at(IN_COMP_RELEASE, c), time_ms_to_file(*a.release_ms));
    if (a.knee_db) _wu16(_at(IN_COMP_KNEE, c), comp_knee_db_to_raw(*a.knee_db));
    // Masked, so an oversized type is cut to its low byte, where an EQ type index of that size
    // would be refused.
    if (a.comp_type)
        _wbyte_masked(_at(IN_COMP_TYPE, c), whole_part(*a.comp_type, "compressor type"));
}

void PrsFile::set_link_mask(bool is_output, int ch, double mask) {
    // The fraction is dropped first and then all but the low 8 bits.
    _wbyte_masked(_at(_pick(is_output, field::IN_LINK, field::OUT_LINK), _channel(is_output, ch)),
                  whole_part(mask, "link mask"));
}

void PrsFile::set_limiter(int out_ch, const LimiterArgs& a) {
    const std::size_t c = _out_channel(out_ch);
    using namespace field;
    if (a.threshold_db) _wu16(_at(OUT_LIM_THRESH, c), threshold_db_to_file(*a.threshold_db));
    if (a.attack_ms) _wu16(_at(OUT_LIM_ATTACK, c), time_ms_to_file(*a.attack_ms));
    if (a.release_ms) _wu16(_at(OUT_LIM_RELEASE, c), time_ms_to_file(*a.release_ms));
    if (a.ratio_idx) _wu16(_at(OUT_LIM_RATIO, c), whole_part(*a.ratio_idx, "limiter ratio index"));
    // The knee has its own conversion here; the compressor's goes through a different function.
    if (a.knee_db) _wu16(_at(OUT_LIM_KNEE, c), limiter_knee_db_to_raw(*a.knee_db));
}

}  // namespace d73
