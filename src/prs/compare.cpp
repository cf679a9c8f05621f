/*
 * Compares two presets, or two buffers laid out as preset files, and collects what differs as
 * entries with a path, a label and both values. compare_presets sends the channels that differ
 * through channel_walk, and every unequal parameter ends up in Walk::add, which appends to one
 * result list. compare_files decodes both buffers, takes the entries of compare_presets, then
 * appends the preset name, the FIR data and finally the runs of differing bytes that the table
 * from coverage leaves open. Numeric parameters are compared raw; the Show functions only make the
 * displayed value. The remaining functions check a buffer's start and length and write entries as
 * text.
 */
#include "prs/compare.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>

#include "common/hex.hpp"
#include "protocol/vocab.hpp"
#include "prs/byte_runs.hpp"
#include "prs/image_bytes.hpp"
#include "prs/layout.hpp"
#include "prs/live_preset.hpp"
#include "prs/param_path.hpp"
#include "prs/preset_values.hpp"
#include "prs/prs_error.hpp"
#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"

namespace d73 {
namespace {

// One parameter's value as the page shows it.
using Show = std::function<Shown(unsigned raw)>;

// Raw values are a field's width (at most 16 bits), so the narrowing below keeps them whole.
const Show DB_GAIN = [](unsigned r) { return Shown(gain_db_of(static_cast<std::uint16_t>(r))); };
const Show MS_DELAY = [](unsigned r) { return Shown(delay_ms_of(static_cast<std::uint16_t>(r))); };
const Show HZ = [](unsigned r) { return Shown(freq_hz_of(static_cast<std::uint16_t>(r))); };
const Show EQ_DB = [](unsigned r) { return Shown(eq_gain_db_of(static_cast<std::uint16_t>(r))); };
const Show Q = [](unsigned r) { return Shown(q_of(static_cast<std::uint8_t>(r))); };
const Show THRESH = [](unsigned r) {
    return Shown(threshold_db_of(static_cast<std::uint16_t>(r)));
};
const Show TIME = [](unsigned r) { return Shown(time_ms_of(static_cast<std::uint16_t>(r))); };
const Show PLAIN = [](unsigned r) { return Shown(static_cast<long long>(r)); };
// Any nonzero raw value shows as on, so a bit need not be shifted down to 1 first.
const Show FLAG = [](unsigned r) { return Shown(r != 0); };
const Show EQ_TYPE = [](unsigned r) { return Shown(eq_type_name(static_cast<std::uint8_t>(r))); };
const Show RATIO = [](unsigned r) { return Shown(comp_ratio_name(static_cast<std::uint16_t>(r))); };
const Show COMP_TYPE = [](unsigned r) {
    return Shown(table_name(COMP_TYPE_NAMES, static_cast<int>(r), "idx"));
};
const Show SLOPE = [](unsigned r) { return Shown(slope_name(static_cast<std::uint8_t>(r))); };

// Walks the parameters of two presets side by side and keeps those whose raw values differ.
class Walk {
  public:
    // The walk appends to the caller's list through a reference: the list must outlive it, and
    // entries already there stay in front.
    explicit Walk(std::vector<Difference>& out) : out_(out) {}

    // The channel's label, made only when one of its parameters differs.
    void channel(std::function<std::string()> label) {
        // channel_walk passes a function that refers to its own arguments, so the label may be
        // made only until channel_walk returns. Clearing the head makes the first difference of
        // the new channel build its own label instead of reusing the previous one.
        label_ = std::move(label);
        head_.clear();
    }

    // The raw values decide, not the shown ones: two raw values that display alike still make an
    // entry. Equal values return before any text is built.
    void param(const char* what, const char* unit, unsigned ra, unsigned rb, Spot spot,
               const Show& show) {
        if (ra == rb) return;
        add(what, unit, show(ra), show(rb), spot);
    }

    // Does no comparing of its own; callers come here once they know the two sides differ. The
    // channel label is built on the first entry and kept for the rest of that channel. Without a
    // label function the parameter's name stands alone, as for the entries of whole files.
    void add(const std::string& what, const char* unit, Shown a, Shown b, Spot spot) {
        if (head_.empty() && label_) head_ = label_();
        Difference d;
        d.path = param_path(spot);
        d.what = head_.empty() ? what : head_ + ": " + what;
        d.unit = unit;
        d.a = std::move(a);
        d.b = std::move(b);
        d.spot = spot;
        out_.push_back(std::move(d));
    }

  private:
    std::vector<Difference>& out_;
    std::function<std::string()> label_;
    std::string head_;
};

// Bits of 0 mark the field as a whole, so this spot spans the full width of one channel's item.
Spot whole(const Field& f, std::size_t ch, std::size_t item = 0) {
    return {f.of(ch, item), f.width, 0};
}
// Flag words are addressed as items of channel 0, not through a channel. The mute of the third
// output is item 0 with bits 1 << 2 = 4; the bypass of band 1 on the second input is item 1 with
// bits 1.
Spot bit(const Field& f, std::size_t item, std::size_t n) {
    return {f.of(0, item), f.width, static_cast<std::uint16_t>(1u << n)};
}

// Numbers are shown from 1 while n counts from 0. When neither side has a name the parentheses are
// dropped, leaving for example "Input 1".
std::string channel_label(const char* kind, std::size_t n, const NameField& a, const NameField& b) {
    std::string name = name_text(a);
    if (name.empty()) name = name_text(b);
    std::string label = std::string(kind) + " " + std::to_string(n + 1);
    return name.empty() ? label : label + " (" + name + ")";
}

// The fields both kinds of channel share differ only in where they lie in the image, so `out`
// picks the Field for each spot. Names are compared as whole fields, before they are turned into
// text.
void common(Walk& w, const Channel& a, const Channel& b, bool out, std::size_t ch, const Preset& pa,
            const Preset& pb) {
    using namespace field;
    if (a.name != b.name)
        w.add("Name", "", name_text(a.name), name_text(b.name),
              whole(out ? OUT_NAME : IN_NAME, ch));
    w.param("Gain", "dB", a.gain, b.gain, whole(out ? OUT_GAIN : IN_GAIN, ch), DB_GAIN);
    // One mute word serves all channels of a kind, so only bit ch is compared here; the other bits
    // belong to the other channels.
    const unsigned ma = out ? pa.out_mute : pa.in_mute;
    const unsigned mb = out ? pb.out_mute : pb.in_mute;
    w.param("Mute", "", bit_set(ma, ch), bit_set(mb, ch), bit(out ? OUT_MUTE : IN_MUTE, 0, ch),
            FLAG);
    w.param("Polarity inverted", "", a.polarity != 0, b.polarity != 0,
            whole(out ? OUT_POLARITY : IN_POLARITY, ch), FLAG);
    w.param("Delay", "ms", a.delay, b.delay, whole(out ? OUT_DELAY : IN_DELAY, ch), MS_DELAY);
    w.param("Link mask", "", a.link, b.link, whole(out ? OUT_LINK : IN_LINK, ch), PLAIN);
}

// Band k takes its bypass from bit k of the channel's word, while its other values are items k of
// the channel's fields. N comes from the array type, so both kinds of channel use the same loop.
template <std::size_t N>
void bands(Walk& w, const std::array<EqBand, N>& a, const std::array<EqBand, N>& b,
           unsigned bypass_a, unsigned bypass_b, bool out, std::size_t ch) {
    using namespace field;
    const Field& gain = out ? OUT_EQ_GAIN : IN_EQ_GAIN;
    const Field& freq = out ? OUT_EQ_FREQ : IN_EQ_FREQ;
    const Field& q = out ? OUT_EQ_Q : IN_EQ_Q;
    const Field& type = out ? OUT_EQ_TYPE : IN_EQ_TYPE;
    const Field& bypass = out ? OUT_EQ_BYPASS : IN_EQ_BYPASS;
    for (std::size_t k = 0; k < N; ++k) {
        const std::string band = "EQ band " + std::to_string(k + 1) + " ";
        const auto p = [&](const char* what, const char* unit, unsigned ra, unsigned rb, Spot spot,
                           const Show& show) {
            // Calls add directly rather than param, so that the band's name is joined to the
            // parameter only when the values differ.
            if (ra != rb) w.add(band + what, unit, show(ra), show(rb), spot);
        };
        p("gain", "dB", a[k].gain, b[k].gain, whole(gain, ch, k), EQ_DB);
        p("frequency", "Hz", a[k].freq, b[k].freq, whole(freq, ch, k), HZ);
        p("Q", "", a[k].q, b[k].q, whole(q, ch, k), Q);
        p("type", "", a[k].type, b[k].type, whole(type, ch, k), EQ_TYPE);
        p("bypass", "", bit_set(bypass_a, k), bit_set(bypass_b, k), bit(bypass, ch, k), FLAG);
    }
}

// The order of `at` is fixed: ratio, attack, release, knee, threshold. The arrays in channel_walk
// must keep to it, since a swapped pair would still compile and compare correctly but give the
// entries the wrong spot and path.
void dynamics(Walk& w, const char* kind, const Dynamics& a, const Dynamics& b,
              const Field* const at[5], std::size_t ch, const Show& ratio) {
    const std::string k = kind;
    const auto p = [&](const std::string& what, const char* unit, unsigned ra, unsigned rb,
                       const Field& f, const Show& show) {
        if (ra != rb) w.add(k + " " + what, unit, show(ra), show(rb), whole(f, ch));
    };
    p("ratio", "", a.ratio, b.ratio, *at[0], ratio);
    p("attack", "ms", a.attack, b.attack, *at[1], TIME);
    p("release", "ms", a.release, b.release, *at[2], TIME);
    p("knee", "dB", a.knee, b.knee, *at[3], PLAIN);
    p("threshold", "dB", a.threshold, b.threshold, *at[4], THRESH);
}

std::string input_name(std::size_t k) {
    return "Input " + std::to_string(k + 1);
}

// What each kind of channel holds beyond the common strip and before its EQ, in image order.
void own(Walk& w, const InputChannel& a, const InputChannel& b, std::size_t i) {
    using namespace field;
    w.param("Gate threshold", "dB", a.gate.threshold, b.gate.threshold, whole(IN_GATE_THRESH, i),
            THRESH);
    w.param("Gate attack", "ms", a.gate.attack, b.gate.attack, whole(IN_GATE_ATTACK, i), TIME);
    w.param("Gate hold", "ms", a.gate.hold, b.gate.hold, whole(IN_GATE_HOLD, i), TIME);
    w.param("Gate release", "ms", a.gate.release, b.gate.release, whole(IN_GATE_RELEASE, i), TIME);
}

void own(Walk& w, const OutputChannel& a, const OutputChannel& b, std::size_t j) {
    using namespace field;
    // Routing and mix level alternate input by input: both entries for input 1 come before those
    // for input 2.
    for (std::size_t k = 0; k < a.mix.size(); ++k) {
        if (bit_set(a.routing, k) != bit_set(b.routing, k)) {
            // The spot is written out because bit() addresses channel 0, whereas each output has a
            // routing field of its own. Bit k stands for input k, so the third input gives bits 4.
            w.add("Routed from " + input_name(k), "", FLAG(bit_set(a.routing, k)),
                  FLAG(bit_set(b.routing, k)),
                  {OUT_ROUTING.of(j), OUT_ROUTING.width, static_cast<std::uint16_t>(1u << k)});
        }
        // Levels are compared whether or not the input is routed, so a changed level on an
        // unrouted input is reported too.
        if (a.mix[k] != b.mix[k]) {
            w.add("Mix level from " + input_name(k), "dB", DB_GAIN(a.mix[k]), DB_GAIN(b.mix[k]),
                  whole(OUT_MIX_LEVEL, j, k));
        }
    }
    w.param("High-pass frequency", "Hz", a.xover.hpf_freq, b.xover.hpf_freq, whole(OUT_HPF_FREQ, j),
            HZ);
    w.param("High-pass slope", "", a.xover.hpf_slope, b.xover.hpf_slope, whole(OUT_HPF_SLOPE, j),
            SLOPE);
    w.param("Low-pass frequency", "Hz", a.xover.lpf_freq, b.xover.lpf_freq, whole(OUT_LPF_FREQ, j),
            HZ);
    w.param("Low-pass slope", "", a.xover.lpf_slope, b.xover.lpf_slope, whole(OUT_LPF_SLOPE, j),
            SLOPE);
}

// One channel of either kind, in image order: the common strip, the kind's own parameters,
// the EQ bands, then the compressor or the limiter.
template <class Ch>
void channel_walk(Walk& w, const Ch& a, const Ch& b, std::size_t n, const Preset& pa,
                  const Preset& pb) {
    using namespace field;
    // A compile-time constant, as the branch below depends on it: inputs have a compressor and
    // outputs a limiter, and with an ordinary if both branches would have to compile for either
    // type.
    constexpr bool out = std::is_same_v<Ch, OutputChannel>;
    w.channel([&] { return channel_label(out ? "Output" : "Input", n, a.name, b.name); });
    common(w, a, b, out, n, pa, pb);
    own(w, a, b, n);
    if constexpr (out) {
        bands(w, a.eq, b.eq, pa.out_eq_bypass[n], pb.out_eq_bypass[n], true, n);
        static const Field* const LIM[5] = {&OUT_LIM_RATIO, &OUT_LIM_ATTACK, &OUT_LIM_RELEASE,
                                            &OUT_LIM_KNEE, &OUT_LIM_THRESH};
        dynamics(w, "Limiter", a.limiter, b.limiter, LIM, n, RATIO);
    } else {
        bands(w, a.eq, b.eq, pa.in_eq_bypass[n], pb.in_eq_bypass[n], false, n);
        static const Field* const COMP[5] = {&IN_COMP_RATIO, &IN_COMP_ATTACK, &IN_COMP_RELEASE,
                                             &IN_COMP_KNEE, &IN_COMP_THRESH};
        dynamics(w, "Compressor", a.comp, b.comp, COMP, n, RATIO);
        // The type stands outside dynamics because that function handles just the five values
        // compressor and limiter share.
        w.param("Compressor type", "", a.comp.type, b.comp.type, whole(IN_COMP_TYPE, n), COMP_TYPE);
    }
}

}  // namespace

// Inputs come first, then outputs, each in number order. The tests that skip a channel must
// include every shared word channel_walk reads: mute and EQ bypass lie outside the channel
// structs, so a channel with only its mute changed has equal structs and would otherwise be passed
// over.
std::vector<Difference> compare_presets(const Preset& pa, const Preset& pb) {
    std::vector<Difference> out;
    Walk w(out);
    // A channel alike on both sides, with its bits of the shared words, has nothing to say:
    // most comparisons (a frame's change, a verify) differ in one channel or none.
    for (std::size_t i = 0; i < pa.inputs.size(); ++i)
        if (pa.inputs[i] != pb.inputs[i] || bit_set(pa.in_mute, i) != bit_set(pb.in_mute, i) ||
            pa.in_eq_bypass[i] != pb.in_eq_bypass[i])
            channel_walk(w, pa.inputs[i], pb.inputs[i], i, pa, pb);
    for (std::size_t j = 0; j < pa.outputs.size(); ++j)
        if (pa.outputs[j] != pb.outputs[j] || bit_set(pa.out_mute, j) != bit_set(pb.out_mute, j) ||
            pa.out_eq_bypass[j] != pb.out_eq_bypass[j])
            channel_walk(w, pa.outputs[j], pb.outputs[j], j, pa, pb);
    return out;
}

namespace {

// Per file byte, the bits that a parameter (or the preset name, a FIR slot name, the FIR
// block) covers; the bytes the format leaves uninterpreted and the word bits above the
// channel or band count stay 0.
std::array<std::uint8_t, PRS_FILE_LEN> coverage() {
    // Starts with every bit open; what is not marked below is later reported as bytes.
    // compare_files builds the table once and keeps it for later calls.
    std::array<std::uint8_t, PRS_FILE_LEN> cover{};
    // Spreads the mask over the bytes in little-endian order: 0x03FF marks 0xFF in the first byte
    // and 0x03 in the second. The mask holds two bytes only, so from the third byte on a wider
    // field is marked in full.
    const auto mark = [&](std::size_t file_at, std::size_t width, unsigned bits) {
        for (std::size_t k = 0; k < width; ++k) {
            cover[file_at + k] |=
                k < 2 ? static_cast<std::uint8_t>(bits >> (8 * k)) : std::uint8_t{0xFF};
        }
    };
    using namespace field;
    const Field* const FLAGS[] = {&IN_MUTE, &OUT_MUTE, &IN_EQ_BYPASS, &OUT_EQ_BYPASS};
    // These fields produce no entry of their own, so they stay open and a change in them appears
    // as a byte run. The flag words above are left out of the loop for another reason: only some
    // of their bits have a meaning, and those are marked separately.
    const Field* const SKIP[] = {&HEAD,          &IN_UNUSED_1,   &IN_UNUSED_2,  &IN_UNUSED_3,
                                 &IN_UNUSED_4,   &IN_COMP_FIXED, &OUT_UNUSED_1, &OUT_UNUSED_2,
                                 &OUT_UNUSED_3,  &OUT_UNUSED_4,  &OUT_UNUSED_5, &UNUSED_FIR_GAP,
                                 &FIR_BLOCK_HEAD};
    // A field of ALL that is in neither list counts as covered completely. A new field that no
    // comparison reports must therefore go into SKIP, or its changes would be lost. IMAGE_SHIFT
    // turns image offsets into file offsets.
    for (const Field* f : ALL) {
        if (std::find(std::begin(SKIP), std::end(SKIP), f) != std::end(SKIP)) continue;
        if (std::find(std::begin(FLAGS), std::end(FLAGS), f) != std::end(FLAGS)) continue;
        for (std::size_t ch = 0; ch < f->block->count; ++ch)
            for (std::size_t item = 0; item < f->items; ++item)
                mark(f->of(ch, item) + IMAGE_SHIFT, f->width, 0xFFFFu);
    }
    // Marks one bit per channel; four channels would give (1 << 4) - 1 = 15. A change in a higher
    // bit is thus still reported as a byte.
    mark(IN_MUTE.at + IMAGE_SHIFT, 2, (1u << N_INPUTS) - 1);
    mark(OUT_MUTE.at + IMAGE_SHIFT, 2, (1u << N_OUTPUTS) - 1);
    for (std::size_t i = 0; i < IN_EQ_BYPASS.items; ++i)
        mark(IN_EQ_BYPASS.of(0, i) + IMAGE_SHIFT, 2, (1u << EQ_BANDS_IN) - 1);
    for (std::size_t j = 0; j < OUT_EQ_BYPASS.items; ++j)
        mark(OUT_EQ_BYPASS.of(0, j) + IMAGE_SHIFT, 2, (1u << EQ_BANDS_OUT) - 1);
    for (std::size_t k = 0; k < MAGIC_LEN; ++k) cover[k] = 0xFF;
    for (std::size_t k = PRESET_NAME_OFF; k < INPUT_BASE; ++k) cover[k] = 0xFF;
    // The FIR block counts as covered because compare_files sums it up in one entry; left open,
    // every changed coefficient would come out again as byte runs.
    for (std::size_t k = FIR_BLOCK_OFF; k < PRS_FILE_LEN; ++k) cover[k] = 0xFF;
    return cover;
}

// Both ends are inclusive, so a run of one byte has first equal to last.
std::string range_text(std::size_t first, std::size_t last) {
    return first == last ? "byte " + std::to_string(first)
                         : "bytes " + std::to_string(first) + "-" + std::to_string(last);
}

// Whether byte k of a side exists and what it holds.
struct Side {
    ByteView bytes;
    bool has(std::size_t k) const { return k < bytes.size(); }
    // Gives 0 past the end, which looks the same as a stored 0; a caller that must tell them apart
    // asks has() as well.
    std::uint8_t at(std::size_t k) const { return has(k) ? bytes[k] : 0; }
};

}  // namespace

// The order of the steps is the order of the result: parameters, preset name, FIR names, FIR
// block, then loose bytes. The FIR steps run only for Extent::file.
std::vector<Difference> compare_files(ByteView a, ByteView b, Extent extent) {
    const Side sa{a}, sb{b};
    const auto image_of = [](ByteView file) {
        std::array<std::uint8_t, STATE_IMAGE_LEN> image{};
        // A buffer that ends early leaves the rest of the image at zero, so both sides can be
        // decoded at full length. The missing bytes themselves are reported by the run search
        // below.
        for (std::size_t k = 0; k < image.size() && k + IMAGE_SHIFT < file.size(); ++k)
            image[k] = file[k + IMAGE_SHIFT];
        return image;
    };
    const auto ia = image_of(a);
    const auto ib = image_of(b);
    std::vector<Difference> out = compare_presets(decode_preset(ByteView(ia.data(), ia.size())),
                                                  decode_preset(ByteView(ib.data(), ib.size())));
    // A fresh walk has no channel label, so the entries from here on carry bare names.
    Walk w(out);

    const std::string name_a = text_at(a, PRESET_NAME_OFF, PRESET_NAME_LEN);
    const std::string name_b = text_at(b, PRESET_NAME_OFF, PRESET_NAME_LEN);
    // Spots count from the start of the image, hence the file offset less IMAGE_SHIFT.
    if (name_a != name_b)
        w.add("Preset name", "", name_a, name_b,
              {PRESET_NAME_OFF - IMAGE_SHIFT, PRESET_NAME_LEN, 0});

    // For whole files the end is that of the longer buffer, so a tail only one side has is
    // compared too; for the unit's memory it lies before the FIR names.
    const std::size_t end = extent == Extent::image ? FIR_NAMES_OFF : std::max(a.size(), b.size());
    if (extent == Extent::file) {
        const auto& labels = fir_slot_labels();
        for (std::size_t k = 0; k < N_FIR_NAMES; ++k) {
            const std::size_t at = FIR_NAMES_OFF + FIR_NAME_LEN * k;
            const std::string fa = text_at(a, at, FIR_NAME_LEN);
            const std::string fb = text_at(b, at, FIR_NAME_LEN);
            if (fa != fb) w.add("FIR slot " + labels[k] + ": file name", "", fa, fb, {});
        }
        // Bytes beyond the regular file length are no part of the block and are left to the run
        // search.
        const std::size_t fir_end = std::min(end, PRS_FILE_LEN);
        const auto fir = [&](ByteView file) {
            const std::size_t to = std::min(file.size(), fir_end);
            // A buffer that stops before the block yields an empty view, since subspan needs an
            // offset within the buffer.
            return to > FIR_BLOCK_OFF ? file.subspan(FIR_BLOCK_OFF, to - FIR_BLOCK_OFF)
                                      : ByteView{};
        };
        const ByteView fa = fir(a), fb = fir(b);
        // A byte one side lacks differs too.
        const std::size_t fir_differ = count_differing(fa, fb) + std::max(fa.size(), fb.size()) -
                                       std::min(fa.size(), fb.size());
        // With 3 differing bytes in the common part and sizes 100 and 90, the sum is 3 + 100 - 90
        // = 13. That number goes into the label; the two values are each side's bytes other than
        // 0xFF, which may be equal even though the contents differ.
        if (fir_differ > 0) {
            w.add("FIR coefficient block: " + std::to_string(fir_differ) +
                      " bytes differ (bytes in use)",
                  "", static_cast<long long>(count_not_ff(fa)),
                  static_cast<long long>(count_not_ff(fb)), {});
        }
    }

    // Runs of differing bytes outside every parameter; a byte one side lacks differs.
    static const auto cover = coverage();
    // In a unit image the bytes ahead of the preset name are padding and are not compared.
    const std::size_t start = extent == Extent::image ? PRESET_NAME_OFF : 0;
    // The open run, with run_last inclusive; both positions count only while in_run is set.
    std::size_t run_first = 0, run_last = 0;
    bool in_run = false;
    const auto close = [&] {
        // Stops where the side ends, so a side that lacks the bytes shows a shorter or empty text.
        const auto run = [&](const Side& s) {
            std::string text;
            for (std::size_t k = run_first; k <= run_last && s.has(k); ++k)
                text += hex(ByteView(&s.bytes[k], 1));
            return text;
        };
        w.add(range_text(run_first, run_last) + " not covered by any parameter " +
                  (run_first == run_last ? "differs" : "differ"),
              "", run(sa), run(sb), {});
    };
    // The XOR leaves the changed bits and the mask removes those a parameter covers. With 0x0F
    // covered, 0x13 against 0x22 gives 0x31, then 0x30, and counts; 0x13 against 0x12 gives 0x01,
    // then 0. Past the table nothing is covered, and a byte only one side has counts regardless.
    const auto uncovered = [&](std::size_t k) {
        const unsigned covered = k < cover.size() ? cover[k] : 0;
        return sa.has(k) != sb.has(k) || ((sa.at(k) ^ sb.at(k)) & ~covered & 0xFFu) != 0;
    };
    // Equal stretches are skipped word by word; only differing bytes are looked at.
    const std::size_t both = std::min({a.size(), b.size(), end});
    const ByteView ta = a.first(both), tb = b.first(both);
    // first_differing returns its start position once that is not below the common length. With
    // 100 common bytes and an end of 103 the loop therefore still visits 100, 101 and 102, the
    // bytes one side lacks.
    for (std::size_t k = first_differing(ta, tb, start); k < end;
         k = first_differing(ta, tb, k + 1)) {
        if (!uncovered(k)) continue;
        // Only direct neighbours join a run: open differences at 10, 11 and 13 become bytes 10-11
        // and byte 13.
        if (in_run && k == run_last + 1) {
            run_last = k;
            continue;
        }
        if (in_run) close();
        run_first = run_last = k;
        in_run = true;
    }
    // A run that reaches the last difference has no successor to close it.
    if (in_run) close();
    return out;
}

// The magic is tested before the length, so a short file of another kind is refused as no preset
// rather than as too short.
void check_preset_bytes(ByteView data) {
    const ByteView head = data.first(std::min(data.size(), MAGIC_LEN));
    // The length test has to come first: std::equal over an empty or cut head would find nothing
    // unequal and accept it.
    if (head.size() != MAGIC_LEN || !std::equal(head.begin(), head.end(), MAGIC.begin())) {
        throw PrsError("Not a ZURO73 preset (magic was " + bytes_literal(head) + ")");
    }
    if (data.size() < MIN_PRS_LEN) {
        throw PrsError("Preset file too short: " + std::to_string(data.size()) +
                       " bytes, the channel blocks and global area need " +
                       std::to_string(MIN_PRS_LEN));
    }
}

std::string shown_text(const Shown& v, const std::string& unit) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool on) const { return on ? "on" : "off"; }
        std::string operator()(long long n) const { return std::to_string(n); }
        std::string operator()(double x) const { return shortest_form(x); }
        std::string operator()(const std::string& t) const { return quoted_literal(t); }
    };
    // Returns before the unit is appended, so a missing value does not show as a lone unit.
    if (std::holds_alternative<std::monostate>(v)) return {};
    const std::string text = std::visit(Text{}, v);
    return unit.empty() ? text : text + " " + unit;
}

std::string difference_line(const Difference& d) {
    const auto none = [](const Shown& v) { return std::holds_alternative<std::monostate>(v); };
    // Without values on either side the label is the whole message; with one missing, the arrow
    // stays and that side is blank.
    if (none(d.a) && none(d.b)) return d.what;
    return d.what + ": " + shown_text(d.a, d.unit) + " -> " + shown_text(d.b, d.unit);
}

}  // namespace d73
