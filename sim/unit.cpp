/*
 * Keeps the emulated unit's state and turns one received frame at a time into changes to it. apply
 * checks the data length against a table, answers the handshake codes itself and hands the rest to
 * _apply_control, which writes into the working memory once 0x12 has set ready_. Finished replies
 * come back in the Outcome; block and meter requests are only noted there for the caller to serve.
 * Preset slots are whole copies of the working memory, all built from factory_memory, so store and
 * recall are plain copies. Nothing here takes a lock, so callers on several threads must take
 * turns.
 */
#include "sim/unit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <stdexcept>

#include "sim/layout.hpp"

namespace d73::sim {

namespace L = layout;

namespace {

// Low byte first: 280 (0x118) is stored as 0x18, 0x01. Writes two bytes with no bounds check, so
// the caller's offset must leave room for both.
void _put16(Bytes& m, std::size_t at, int v) {
    m[at] = static_cast<std::uint8_t>(v & 0xFF);
    m[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

int _freq_raw(double hz) {
    return static_cast<int>(std::lround(100.0 * std::log10(hz / 20.0)));
}

// Fills the whole field, so nothing of an older, longer name survives. Text longer than len is
// cut, and text that fits exactly gets no terminator, so readers must go by the field length.
void _put_text(Bytes& m, std::size_t at, std::size_t len, std::string_view text, std::uint8_t pad) {
    for (std::size_t k = 0; k < len; ++k)
        m[at + k] = k < text.size() ? static_cast<std::uint8_t>(text[k]) : pad;
}

// The default gain_raw of 120 is a flat band. Gain moves ten steps per dB, so 90 is -3 dB.
void _put_eq(Bytes& m, int ch, int band, double hz, int gain_raw = 120, int q_raw = 10,
             int type = 0) {
    const auto at = L::band_at(ch, band);
    _put16(m, at, gain_raw);
    _put16(m, at + 2, _freq_raw(hz));
    m[at + 4] = static_cast<std::uint8_t>(q_raw);
    m[at + 5] = static_cast<std::uint8_t>(type);
}

void _put_xover(Bytes& m, int ch, double hpf_hz, int hpf_slope, double lpf_hz, int lpf_slope) {
    const auto a = L::area_at(ch);
    _put16(m, a + L::OUT_HPF_FREQ, _freq_raw(hpf_hz));
    _put16(m, a + L::OUT_LPF_FREQ, _freq_raw(lpf_hz));
    m[a + L::OUT_HPF_SLOPE] = static_cast<std::uint8_t>(hpf_slope);
    m[a + L::OUT_LPF_SLOPE] = static_cast<std::uint8_t>(lpf_slope);
}

// Sets only the ratio and the threshold; the attack, release and knee between them keep the values
// from factory_memory. The threshold counts two steps per dB with 180 as 0 dB, so 140 is -20 dB.
void _put_comp(Bytes& m, int ch, int ratio, int thresh_raw) {
    const auto a = L::area_at(ch) + L::IN_COMP;
    _put16(m, a, ratio);
    _put16(m, a + 8, thresh_raw);
}

// Data length of every frame the unit accepts, CMD excluded.
const std::map<std::uint8_t, std::size_t>& _data_lengths() {
    // apply drops a frame whose code is absent here or whose length differs, so a new command
    // needs an entry as well as a case. The fixed indexes and copies in _apply_control rely on
    // these lengths: 0x33 has 9 bytes for channel, band, the band's six bytes and, at d[8], the
    // bypass flag.
    static const std::map<std::uint8_t, std::size_t> lengths = {
        {0x10, 0}, {0x13, 0},  {0x2C, 0}, {0x22, 0}, {0x14, 0}, {0x12, 0}, {0x40, 0},  {0x56, 3},
        {0x29, 1}, {0x27, 1},  {0x34, 3}, {0x35, 2}, {0x36, 2}, {0x38, 3}, {0x3A, 2},  {0x3D, 9},
        {0x20, 1}, {0x26, 14}, {0x21, 1}, {0x4D, 2}, {0x33, 9}, {0x3E, 9}, {0x30, 15}, {0x32, 5},
        {0x31, 5}, {0x3F, 11}, {0x41, 4}, {0x39, 2}, {0x3B, 2}, {0x3C, 2},
    };
    return lengths;
}

// Each code listed here has its own case in apply and works before ready_ is set. A new one needs
// adding in both places.
bool _is_handshake(std::uint8_t cmd) {
    switch (cmd) {
        case 0x10:
        case 0x13:
        case 0x2C:
        case 0x22:
        case 0x14:
        case 0x56:
        case 0x12:
        case 0x29:
        case 0x27:
        case 0x40:
            return true;
        default:
            return false;
    }
}

// Reads the little-endian word, changes one bit and writes both bytes back, leaving the other 15
// bits alone. bit must be 0 to 15; bit 8, for instance, lands in the second byte as 0x01.
void _set_bit16(Bytes& m, std::size_t at, int bit, bool on) {
    int word = m[at] | (m[at + 1] << 8);
    word = on ? (word | (1 << bit)) : (word & ~(1 << bit));
    _put16(m, at, word);
}

}  // namespace

// Wraps data in the nine framing bytes. The one-byte acknowledgement of 0x12 becomes 10 02 01 00
// 02 12 00 10 03 10. Data bytes equal to 0x10 are not escaped, so a reader has to find the end
// from the length byte, not by searching for 10 03.
Bytes unit_frame(std::uint8_t cmd, ByteView data) {
    if (data.size() > MAX_DATA) throw std::invalid_argument("unit frame: too many data bytes");
    const std::size_t n = data.size();
    Bytes f(n + 9, 0);
    f[0] = 0x10;
    f[1] = 0x02;
    f[2] = 0x01;  // from the unit
    f[3] = 0x00;  // to the program
    // Counts CMD as well as the data, hence one more than n.
    f[4] = static_cast<std::uint8_t>(n + 1);
    f[5] = cmd;
    for (std::size_t k = 0; k < n; ++k) f[6 + k] = data[k];
    f[6 + n] = 0x10;
    f[7 + n] = 0x03;
    std::uint8_t x = 0;
    // The checksum is the XOR of every byte before it, start and end markers included, so it has
    // to come after all of them are in place.
    for (std::size_t k = 0; k < n + 8; ++k) x ^= f[k];
    f[8 + n] = x;
    return f;
}

Bytes factory_memory() {
    Bytes m(MEMORY_SIZE, 0);
    m[0] = '*';  // the tail of the file magic precedes the preset name
    m[1] = '*';
    _put_text(m, L::PRESET_NAME, PRESET_NAME_LEN, "Factory Preset", ' ');
    static constexpr double IN_EQ_HZ[L::IN_BANDS] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
    static constexpr double OUT_EQ_HZ[L::OUT_BANDS] = {40,   80,   160,  315,  630,
                                                       1250, 2500, 5000, 10000};
    for (int ch = 0; ch < L::N_CHANNELS; ++ch) {
        const bool in = L::is_input(ch);
        const int pos = in ? ch : ch - L::N_IN;
        _put_text(m, L::name_at(ch), L::NAME_LEN, (in ? "IN " : "OUT ") + std::to_string(pos + 1),
                  0);
        _put16(m, L::gain_at(ch), 280);  // 0 dB
        // A mask naming only the channel itself means unlinked: _link_targets wants at least two
        // bits.
        m[L::link_at(ch)] = static_cast<std::uint8_t>(1 << pos);
        for (int b = 0; b < L::bands_of(ch); ++b)
            _put_eq(m, ch, b, in ? IN_EQ_HZ[b] : OUT_EQ_HZ[b]);
        const auto a = L::area_at(ch);
        if (in) {
            _put16(m, a + L::IN_GATE, 0);       // attack 1 ms
            _put16(m, a + L::IN_GATE + 2, 99);  // release 100 ms
            _put16(m, a + L::IN_GATE + 4, 9);   // hold 10 ms
            _put16(m, a + L::IN_GATE + 6, 0);   // threshold raw 0: gate off
            const auto c = a + L::IN_COMP;
            _put16(m, c, 0);        // ratio 1:1: compressor off
            _put16(m, c + 2, 9);    // attack 10 ms
            _put16(m, c + 4, 99);   // release 100 ms
            _put16(m, c + 6, 0);    // knee
            _put16(m, c + 8, 180);  // threshold 0 dB
            m[c + 10] = 0xAA;
            m[c + 11] = 0x00;
            m[c + 12] = 0x23;
            m[c + 13] = 0;  // type Bypass
        } else {
            // Outputs past the number of inputs wrap round: with four inputs, output 5 takes input
            // 1 again.
            m[a + L::OUT_ROUTING] = static_cast<std::uint8_t>(1 << (pos % L::N_IN));
            // Every mix level starts at 0 dB, also for inputs that the routing mask leaves out.
            for (int i = 0; i < L::N_IN; ++i) _put16(m, L::mix_at(pos, i), 280);
            _put_xover(m, ch, 20, 0, 20000, 0);
            const auto l = a + L::OUT_LIMITER;
            _put16(m, l, 15);       // ratio Limit
            _put16(m, l + 2, 0);    // attack 1 ms
            _put16(m, l + 4, 99);   // release 100 ms
            _put16(m, l + 6, 0);    // knee
            _put16(m, l + 8, 220);  // +20 dB: limiter off
        }
    }
    static constexpr const char* FIR[12] = {"InAFile",  "InBFile",  "InCFile",  "InDFile",
                                            "Out1File", "Out2File", "Out3File", "Out4File",
                                            "Out5File", "Out6File", "Out7File", "Out8File"};
    // Names such as Out1File fill all 8 bytes and have no zero after them; InAFile gets one.
    for (int k = 0; k < 12; ++k) _put_text(m, L::FIR_NAMES + 8 * k, 8, FIR[k], 0);
    std::fill(m.begin() + L::FIR_BLOCK, m.end(), 0xFF);  // empty taps
    return m;
}

namespace {

Bytes _main_pa() {
    Bytes m = factory_memory();
    _put_text(m, L::PRESET_NAME, PRESET_NAME_LEN, "Main PA", ' ');
    static constexpr const char* NAMES[8] = {"TOP L",  "TOP R",  "SUB L", "SUB R",
                                             "FILL L", "FILL R", "DLY L", "DLY R"};
    for (int j = 0; j < L::N_OUT; ++j) {
        const int ch = j + L::N_IN;
        _put_text(m, L::name_at(ch), L::NAME_LEN, NAMES[j], 0);
        _put16(m, L::area_at(ch) + L::OUT_LIM_THRESH, 200);  // +10 dB
    }
    // The tops' high-pass and the subs' low-pass below meet at 80 Hz, stored as raw 60 on both
    // sides.
    _put_xover(m, 4, 80, 10, 20000, 0);
    _put_xover(m, 5, 80, 10, 20000, 0);
    _put_xover(m, 6, 20, 0, 80, 10);
    _put_xover(m, 7, 20, 0, 80, 10);
    // Delay is stored at 96 steps per ms, so 960 is 10 ms.
    _put16(m, L::delay_at(10), 960);  // 10 ms
    _put16(m, L::delay_at(11), 960);
    // Inputs 1-2 and outputs 1-2 linked as stereo pairs.
    m[L::link_at(0)] = 0x03;
    // The partner's own mask is empty on purpose: the pair is held by the first channel's mask
    // alone, and _link_targets finds it from either channel.
    m[L::link_at(1)] = 0x00;
    m[L::link_at(4)] = 0x03;
    m[L::link_at(5)] = 0x00;
    return m;
}

Bytes _monitors() {
    Bytes m = factory_memory();
    _put_text(m, L::PRESET_NAME, PRESET_NAME_LEN, "Monitors", ' ');
    for (int j = 0; j < L::N_OUT; ++j) {
        const int ch = j + L::N_IN;
        _put_text(m, L::name_at(ch), L::NAME_LEN, "MON " + std::to_string(j + 1), 0);
        // Band 6 already sits at 2500 Hz in the factory set, so only its gain and q change.
        _put_eq(m, ch, 6, 2500, 90, 20, 0);  // -3 dB presence cut
        _put16(m, L::gain_at(ch), 230);      // -5 dB
    }
    for (int i = 0; i < L::N_IN; ++i) _put_comp(m, i, 9, 140);  // 1:4 at -20 dB
    return m;
}

Bytes _speech() {
    Bytes m = factory_memory();
    _put_text(m, L::PRESET_NAME, PRESET_NAME_LEN, "Speech", ' ');
    for (int i = 0; i < L::N_IN; ++i) {
        _put_text(m, L::name_at(i), L::NAME_LEN, "MIC " + std::to_string(i + 1), 0);
        _put16(m, L::area_at(i) + L::IN_GATE + 6, 60);  // gate at -60 dB
        _put_comp(m, i, 5, 150);                        // 1:2 at -15 dB
    }
    for (int j = 0; j < L::N_OUT; ++j) _put_xover(m, j + L::N_IN, 120, 3, 12500, 3);
    m[L::IN_MUTE] = 0x0C;  // inputs 3 and 4 muted
    return m;
}

Bytes _background() {
    Bytes m = factory_memory();
    _put_text(m, L::PRESET_NAME, PRESET_NAME_LEN, "Background", ' ');
    for (int j = 0; j < L::N_OUT; ++j) {
        const int ch = j + L::N_IN;
        _put16(m, L::gain_at(ch), 180);  // -10 dB
        // Mask 0x03 feeds inputs 1 and 2 to every output, in place of the single input from the
        // factory set.
        m[L::area_at(ch) + L::OUT_ROUTING] = 0x03;
    }
    return m;
}

}  // namespace

// Slot 0 holds the factory preset and user slots run from 1 to N_USER_SLOTS. All user slots are
// filled first, then the first four are replaced by the sample presets.
Unit::Unit() : memory_(factory_memory()) {
    slots_[0] = memory_;
    Bytes blank = factory_memory();
    _put_text(blank, L::PRESET_NAME, PRESET_NAME_LEN, "", ' ');
    for (int s = 1; s <= N_USER_SLOTS; ++s) slots_[s] = blank;
    slots_[1] = _main_pa();
    slots_[2] = _monitors();
    slots_[3] = _speech();
    slots_[4] = _background();
}

// The size must be exact because the offsets used elsewhere are not checked against the vector.
// Slots, ready_, the recall count and aside_ stay as they are.
void Unit::set_memory(const Bytes& memory) {
    if (memory.size() != MEMORY_SIZE) throw std::invalid_argument("unit memory must be 1600 bytes");
    memory_ = memory;
}

// Slot 0 passes, so the preset setters can change the factory preset, which the store command 0x21
// refuses to do.
static void _check_slot(int slot) {
    if (slot < 0 || slot > N_USER_SLOTS)
        throw std::out_of_range("preset slot " + std::to_string(slot));
}

// Trims blanks and zero bytes at the end only; those at the start or inside the name stay.
std::string Unit::preset_name(int slot) const {
    _check_slot(slot);
    const auto& m = slots_[slot];
    std::string name(m.begin() + L::PRESET_NAME, m.begin() + L::PRESET_NAME + PRESET_NAME_LEN);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// Changes the stored slot alone. The working memory shows the new name only after that slot is
// recalled.
void Unit::set_preset_name(int slot, std::string_view name) {
    _check_slot(slot);
    _put_text(slots_[slot], L::PRESET_NAME, PRESET_NAME_LEN, name, ' ');
}

Bytes Unit::preset_memory(int slot) const {
    _check_slot(slot);
    return slots_[slot];
}

void Unit::set_preset_memory(int slot, const Bytes& memory) {
    _check_slot(slot);
    if (memory.size() != MEMORY_SIZE)
        throw std::invalid_argument("preset memory must be 1600 bytes");
    slots_[slot] = memory;
}

std::string Unit::working_name() const {
    std::string name(memory_.begin() + L::PRESET_NAME,
                     memory_.begin() + L::PRESET_NAME + PRESET_NAME_LEN);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// Sends the index byte and then 50 bytes of the working memory: block 3 carries bytes 150 to 199,
// and 32 blocks cover all 1600. It reads the memory as it is now, so a change made between two
// calls shows up in the later block.
Bytes Unit::block_frame(int index) const {
    if (index < 0 || index >= N_BLOCKS) throw std::out_of_range("block " + std::to_string(index));
    Bytes data;
    data.reserve(51);
    data.push_back(static_cast<std::uint8_t>(index));
    data.insert(data.end(), memory_.begin() + 50 * index, memory_.begin() + 50 * (index + 1));
    return unit_frame(0x24, data);
}

// Expects one whole frame; only its size, CMD and data are looked at here. Frames that are too
// short, unknown or of the wrong length give back an untouched Outcome and change nothing.
Outcome Unit::apply(ByteView frame) {
    Outcome out;
    if (frame.size() < 9) return out;
    const std::uint8_t cmd = frame[5];
    // Nine bytes are framing, so a 10-byte frame has one data byte, at offset 6.
    const ByteView data = frame.subspan(6, frame.size() - 9);
    const auto& lengths = _data_lengths();
    const auto known = lengths.find(cmd);
    if (known == lengths.end() || known->second != data.size()) return out;

    switch (cmd) {
        case 0x12:
            ready_ = true;
            [[fallthrough]];
        case 0x10:
        case 0x13:
        case 0x2C:
        case 0x22:
        case 0x14:
        case 0x56: {
            const std::uint8_t ack[1] = {0x00};
            out.replies.push_back(unit_frame(cmd, ack));
            return out;
        }
        case 0x29: {
            // The request counts user slots from 0, while slots_ keeps the factory preset at 0:
            // index 0 reads slots_[1]. The reply repeats the index as it was asked, followed by
            // the untrimmed name.
            const int i = data[0];
            if (i >= N_USER_SLOTS) return out;
            Bytes reply = {static_cast<std::uint8_t>(i)};
            const auto& slot = slots_[i + 1];
            reply.insert(reply.end(), slot.begin() + L::PRESET_NAME,
                         slot.begin() + L::PRESET_NAME + PRESET_NAME_LEN);
            out.replies.push_back(unit_frame(0x29, reply));
            return out;
        }
        case 0x27:
            // The caller builds the reply from this index with block_frame; an index out of range
            // leaves the request unset.
            if (data[0] < N_BLOCKS) out.block_request = data[0];
            return out;
        case 0x40:
            out.meter_request = true;
            return out;
        default:
            break;
    }
    // Control commands that arrive before 0x12 are dropped without a reply and without applied
    // being set.
    if (!_is_handshake(cmd) && ready_) _apply_control(cmd, data, out);
    return out;
}

// Lists the channels a setting must reach, always including the one asked for. In the Main PA
// preset channel 5 is position 1 among the outputs; the mask at position 0 is 0x03, has two bits
// and includes position 1, so the result is 4 and 5. The first matching mask wins. Groups never
// mix inputs and outputs, so a check made on the channel holds for its whole group.
std::vector<int> Unit::_link_targets(int channel) const {
    const bool in = L::is_input(channel);
    const int base = in ? 0 : L::N_IN;
    const int count = in ? L::N_IN : L::N_OUT;
    const int pos = channel - base;
    const int all = (1 << count) - 1;
    for (int p = 0; p < count; ++p) {
        const int mask = memory_[L::link_at(base + p)] & all;
        if (std::popcount(static_cast<unsigned>(mask)) >= 2 && (mask >> pos & 1)) {
            std::vector<int> group;
            for (int q = 0; q < count; ++q)
                if (mask >> q & 1) group.push_back(base + q);
            return group;
        }
    }
    return {channel};
}

// Each case checks its arguments before it writes anything. A refused command returns early, with
// the memory unchanged and applied not set; an accepted one breaks out to the last line.
void Unit::_apply_control(std::uint8_t cmd, ByteView d, Outcome& out) {
    auto& m = memory_;
    auto copy = [&](std::size_t at, std::size_t from, std::size_t n) {
        std::copy(d.begin() + from, d.begin() + from + n, m.begin() + at);
    };
    // Only a channel number for some commands. For others, such as recall or the generator, the
    // first byte means something else, and those cases check d[0] themselves.
    const int ch = d.empty() ? -1 : d[0];
    const bool channel_ok = ch >= 0 && ch < L::N_CHANNELS;
    const bool output_ok = ch >= L::N_IN && ch < L::N_CHANNELS;
    const bool input_ok = ch >= 0 && ch < L::N_IN;

    switch (cmd) {
        case 0x34:  // gain
            if (!channel_ok) return;
            // The value is absolute, so linked channels all end up equal and any earlier offset
            // between them is lost.
            for (int t : _link_targets(ch)) copy(L::gain_at(t), 1, 2);
            break;
        case 0x35:  // mute
            if (!channel_ok) return;
            for (int t : _link_targets(ch)) {
                // Mutes are bits in two separate words, and outputs count from zero in theirs:
                // channel 6 is bit 2 of OUT_MUTE.
                if (L::is_input(t))
                    _set_bit16(m, L::IN_MUTE, t, d[1] != 0);
                else
                    _set_bit16(m, L::OUT_MUTE, t - L::N_IN, d[1] != 0);
            }
            break;
        case 0x36:  // polarity
            if (!channel_ok) return;
            for (int t : _link_targets(ch)) m[L::polarity_at(t)] = d[1] != 0 ? 1 : 0;
            break;
        case 0x38:  // delay
            if (!channel_ok) return;
            for (int t : _link_targets(ch)) copy(L::delay_at(t), 1, 2);
            break;
        case 0x3A:  // routing mask; a linked pair keeps separate sources
            if (!output_ok) return;
            m[L::area_at(ch) + L::OUT_ROUTING] = d[1];
            break;
        case 0x3D:  // channel name
            if (!channel_ok) return;
            // Names are not shared across a link; only this channel is written.
            copy(L::name_at(ch), 1, L::NAME_LEN);
            break;
        case 0x41: {  // mix level
            if (!output_ok || d[1] >= L::N_IN) return;
            copy(L::mix_at(ch - L::N_IN, d[1]), 2, 2);
            break;
        }
        case 0x33: {  // EQ band and its bypass bit
            if (!channel_ok || d[1] >= L::bands_of(ch)) return;
            for (int t : _link_targets(ch)) {
                copy(L::band_at(t, d[1]), 2, L::EQ_STRIDE);
                _set_bit16(m, L::eq_bypass_at(t), d[1], d[8] != 0);
            }
            break;
        }
        case 0x3C:  // whole-channel EQ bypass
            if (!channel_ok) return;
            // aside_ lies outside the working memory, so this flag is not in the block frames, is
            // not stored with a preset and survives a recall.
            for (int t : _link_targets(ch)) aside_.eq_bypass[t] = d[1] != 0;
            break;
        case 0x3E:  // gate: attack, release, hold, threshold as stored
            if (!input_ok) return;
            for (int t : _link_targets(ch)) copy(L::area_at(t) + L::IN_GATE, 1, 8);
            break;
        case 0x30:  // compressor: ratio through type, fixed bytes included
            if (!input_ok) return;
            for (int t : _link_targets(ch)) copy(L::area_at(t) + L::IN_COMP, 1, 14);
            break;
        case 0x32:  // high-pass
        case 0x31:  // low-pass
            if (!output_ok) return;
            for (int t : _link_targets(ch)) {
                const auto a = L::area_at(t);
                const bool hp = cmd == 0x32;
                // The frame carries frequency and slope side by side, but they are stored at
                // separate offsets, so they need separate writes.
                copy(a + (hp ? L::OUT_HPF_FREQ : L::OUT_LPF_FREQ), 1, 2);
                m[a + (hp ? L::OUT_HPF_SLOPE : L::OUT_LPF_SLOPE)] = d[3];
            }
            break;
        case 0x3F:  // limiter: ratio, attack, release, knee, threshold
            if (!output_ok) return;
            for (int t : _link_targets(ch)) copy(L::area_at(t) + L::OUT_LIMITER, 1, 10);
            break;
        case 0x3B:  // link mask
            if (!channel_ok) return;
            // Storing a mask copies no settings. Channels that differ stay different until the
            // next linked command reaches them.
            m[L::link_at(ch)] = d[1];
            break;
        case 0x39:  // generator
            if (d[0] > 3 || d[1] > 30) return;
            aside_.generator_source = d[0];
            aside_.generator_freq_idx = d[1];
            break;
        case 0x4D:  // I/O mode
            if (d[0] > 1 || d[1] > 1) return;
            aside_.io_mode[d[0]] = d[1];
            break;
        case 0x26:  // working preset name
            copy(L::PRESET_NAME, 0, PRESET_NAME_LEN);
            break;
        case 0x21:  // store into a user slot
            // Slot 0 is refused here so that a client cannot overwrite the factory preset, though
            // recall accepts it.
            if (d[0] < 1 || d[0] > N_USER_SLOTS) return;
            slots_[d[0]] = memory_;
            break;
        case 0x20:  // recall
            if (d[0] > N_USER_SLOTS) return;
            // Replaces the whole working memory, name and link masks included, and drops unsaved
            // edits. By the time the caller sees recalled, block_frame already reads the new
            // contents.
            memory_ = slots_[d[0]];
            ++recalls_;
            out.recalled = true;
            break;
        default:
            return;
    }
    out.applied = true;
}

}  // namespace d73::sim
