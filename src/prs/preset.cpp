/*
 * Moves a preset between image bytes and typed records in both directions. The each_..._field
 * templates list which table field goes with which record member and call a visitor for each pair.
 * decode_input, decode_output and decode_preset pass them a reader, while patch_preset passes a
 * writer, so both directions cover the same fields. The member's type picks the read_value or
 * write_value overload, so it must match the width of the field in the table. Bytes that no pair
 * names are never written.
 */
#include "prs/preset.hpp"

#include <algorithm>
#include <stdexcept>

#include "prs/image_bytes.hpp"

namespace d73 {
namespace {

// The one list that binds the field table to the typed record. `f(field, item, value)` is
// called for every field of a channel; decode and patch pass the same list opposite ways.
// An EQ band record's fields, at the offsets of input 1's bands; an output's records have
// the same shape.
template <class B, class F>
void each_band_field(B& band, std::size_t b, F&& f) {
    f(field::IN_EQ_GAIN, b, band.gain);
    f(field::IN_EQ_FREQ, b, band.freq);
    f(field::IN_EQ_Q, b, band.q);
    f(field::IN_EQ_TYPE, b, band.type);
}
// Compilation stops if frequency lies at another distance from gain in an output's band than in an
// input's; the next two checks do the same for q and type.
static_assert(field::OUT_EQ_FREQ.at - field::OUT_EQ_GAIN.at ==
              field::IN_EQ_FREQ.at - field::IN_EQ_GAIN.at);
static_assert(field::OUT_EQ_Q.at - field::OUT_EQ_GAIN.at ==
              field::IN_EQ_Q.at - field::IN_EQ_GAIN.at);
static_assert(field::OUT_EQ_TYPE.at - field::OUT_EQ_GAIN.at ==
              field::IN_EQ_TYPE.at - field::IN_EQ_GAIN.at);

// The fields of one kind of channel that both kinds have, and of its dynamics.
struct ChannelFields {
    // Filled by position at the call, so the order here must match the braces there; a swap of two
    // would still compile.
    const Field &name, &gain, &polarity, &delay, &link;
};
struct DynamicsFields {
    const Field &ratio, &attack, &release, &knee, &threshold;
};

// Takes the visitor by lvalue reference, so the caller can go on using the same one for its
// remaining fields.
template <class Ch, class F>
void each_channel_field(Ch& c, const ChannelFields& at, F& f) {
    f(at.name, 0, c.name);
    f(at.gain, 0, c.gain);
    f(at.polarity, 0, c.polarity);
    f(at.delay, 0, c.delay);
    f(at.link, 0, c.link);
}

template <class D, class F>
void each_dynamics_field(D& d, const DynamicsFields& at, F& f) {
    f(at.ratio, 0, d.ratio);
    f(at.attack, 0, d.attack);
    f(at.release, 0, d.release);
    f(at.knee, 0, d.knee);
    f(at.threshold, 0, d.threshold);
}

// Ch is deduced as a const type when patching and a plain one when decoding, which lets one list
// serve both.
template <class Ch, class F>
void each_input_field(Ch& c, F&& f) {
    using namespace field;
    each_channel_field(c, {IN_NAME, IN_GAIN, IN_POLARITY, IN_DELAY, IN_LINK}, f);
    f(IN_GATE_ATTACK, 0, c.gate.attack);
    f(IN_GATE_RELEASE, 0, c.gate.release);
    f(IN_GATE_HOLD, 0, c.gate.hold);
    f(IN_GATE_THRESH, 0, c.gate.threshold);
    for (std::size_t b = 0; b < c.eq.size(); ++b) each_band_field(c.eq[b], b, f);
    each_dynamics_field(
        c.comp, {IN_COMP_RATIO, IN_COMP_ATTACK, IN_COMP_RELEASE, IN_COMP_KNEE, IN_COMP_THRESH}, f);
    f(IN_COMP_TYPE, 0, c.comp.type);
}

template <class Ch, class F>
void each_output_field(Ch& c, F&& f) {
    using namespace field;
    each_channel_field(c, {OUT_NAME, OUT_GAIN, OUT_POLARITY, OUT_DELAY, OUT_LINK}, f);
    f(OUT_ROUTING, 0, c.routing);
    // The item number k is the input whose level is stored, and the visitor turns it into an
    // offset.
    for (std::size_t k = 0; k < c.mix.size(); ++k) f(OUT_MIX_LEVEL, k, c.mix[k]);
    f(OUT_HPF_FREQ, 0, c.xover.hpf_freq);
    f(OUT_LPF_FREQ, 0, c.xover.lpf_freq);
    f(OUT_HPF_SLOPE, 0, c.xover.hpf_slope);
    f(OUT_LPF_SLOPE, 0, c.xover.lpf_slope);
    for (std::size_t b = 0; b < c.eq.size(); ++b) {
        f(OUT_EQ_GAIN, b, c.eq[b].gain);
        f(OUT_EQ_FREQ, b, c.eq[b].freq);
        f(OUT_EQ_Q, b, c.eq[b].q);
        f(OUT_EQ_TYPE, b, c.eq[b].type);
    }
    each_dynamics_field(
        c.limiter, {OUT_LIM_RATIO, OUT_LIM_ATTACK, OUT_LIM_RELEASE, OUT_LIM_KNEE, OUT_LIM_THRESH},
        f);
}

template <class P, class F>
void each_global_field(P& p, F&& f) {
    using namespace field;
    f(IN_MUTE, 0, p.in_mute);
    f(OUT_MUTE, 0, p.out_mute);
    // One bypass word per channel, with the channel's index as the item.
    for (std::size_t i = 0; i < p.in_eq_bypass.size(); ++i) f(IN_EQ_BYPASS, i, p.in_eq_bypass[i]);
    for (std::size_t j = 0; j < p.out_eq_bypass.size(); ++j)
        f(OUT_EQ_BYPASS, j, p.out_eq_bypass[j]);
}

void read_value(ByteView buf, std::size_t at, std::uint8_t& v) {
    v = byte_at(buf, at);
}
void read_value(ByteView buf, std::size_t at, std::uint16_t& v) {
    v = u16_at(buf, at);
}
void read_value(ByteView buf, std::size_t at, NameField& v) {
    // All eight bytes are kept, also those after a NUL, so that a patch can put back exactly what
    // was read.
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = byte_at(buf, at + k);
}

void write_value(std::span<std::uint8_t> buf, std::size_t at, std::uint8_t v) {
    buf[at] = v;
}
// Stores the low byte first: 0x1234 becomes 34 12. The buffer's length is not checked here, so
// patch_preset has to do that before it writes.
void write_value(std::span<std::uint8_t> buf, std::size_t at, std::uint16_t v) {
    buf[at] = static_cast<std::uint8_t>(v & 0xFF);
    buf[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void write_value(std::span<std::uint8_t> buf, std::size_t at, const NameField& v) {
    std::copy(v.begin(), v.end(), buf.begin() + static_cast<std::ptrdiff_t>(at));
}

// Decode and patch of one channel at `block_at`; global fields pass 0 as their block.
auto reader(ByteView buf, std::size_t block_at) {
    // The address is the block's start, plus the field's offset in the block, plus item steps. The
    // view is captured by value, but the bytes behind it must outlive the visitor.
    return [buf, block_at](const Field& f, std::size_t item, auto& v) {
        read_value(buf, block_at + f.in_block() + f.item_step * item, v);
    };
}

auto writer(std::span<std::uint8_t> buf, std::size_t block_at) {
    return [buf, block_at](const Field& f, std::size_t item, const auto& v) {
        write_value(buf, block_at + f.in_block() + f.item_step * item, v);
    };
}

}  // namespace

InputChannel decode_input(ByteView buf, std::size_t block_at) {
    InputChannel c;
    each_input_field(c, reader(buf, block_at));
    return c;
}

OutputChannel decode_output(ByteView buf, std::size_t block_at) {
    OutputChannel c;
    each_output_field(c, reader(buf, block_at));
    return c;
}

Preset decode_preset(ByteView image) {
    Preset p;
    for (std::size_t i = 0; i < p.inputs.size(); ++i)
        p.inputs[i] = decode_input(image, INPUT_BLOCKS.at + INPUT_BLOCKS.stride * i);
    for (std::size_t j = 0; j < p.outputs.size(); ++j)
        p.outputs[j] = decode_output(image, OUTPUT_BLOCKS.at + OUTPUT_BLOCKS.stride * j);
    // Mutes and bypass words lie outside the channel blocks, so their offsets count from the start
    // of the image.
    each_global_field(p, reader(image, 0));
    return p;
}

void patch_preset(const Preset& p, std::span<std::uint8_t> image) {
    // Checked before the first write, so an image that is too short is left untouched. The limit
    // is the start of the FIR names, right after the global area: 1460 bytes pass, 1459 throw.
    if (image.size() < field::FIR_NAME.at) {
        throw std::length_error("image of " + std::to_string(image.size()) +
                                " bytes cannot take a preset");
    }
    for (std::size_t i = 0; i < p.inputs.size(); ++i) {
        each_input_field(p.inputs[i], writer(image, INPUT_BLOCKS.at + INPUT_BLOCKS.stride * i));
    }
    for (std::size_t j = 0; j < p.outputs.size(); ++j) {
        each_output_field(p.outputs[j], writer(image, OUTPUT_BLOCKS.at + OUTPUT_BLOCKS.stride * j));
    }
    each_global_field(p, writer(image, 0));
}

// The view spans just the field, so a name that fills all eight bytes needs no NUL to end it.
std::string name_text(const NameField& name) {
    return text_at(ByteView(name.data(), name.size()), 0, name.size());
}

}  // namespace d73
