#pragma once
// The DATA layout of every control command, written once. The frame builder encodes its
// arguments slot by slot from it; the session's mirror reads the same slots back out of a sent
// frame to apply it to its picture of the unit's memory. Pure data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/channel.hpp"
#include "protocol/command_codes.hpp"
#include "protocol/frame.hpp"

namespace d73::layout {

// What a slot holds and how the builder checks and writes it.
enum class Kind : std::uint8_t {
    Channel,  // device channel 0-11, refused outside
    Output,   // output index 0-7, sent as its device channel
    Input,    // input index 0-3 (the mix level's source)
    Band,     // EQ band of the frame's channel, refused beyond its count
    Byte,     // sent as given, refused outside 0-255
    Masked,   // the low 8 bits
    Flag,     // 1 or 0
    Word,     // u16 little-endian, the low 16 bits
    Fixed,    // bytes the unit expects whatever the values
    Text,     // a name field, already in its bytes
};

// The setting of the unit's memory a slot carries; none for addressing and for what the
// unit does not keep in its parameter memory.
enum class Setting : std::uint8_t {
    None,
    Gain,
    Mute,
    Polarity,
    Delay,
    Routing,
    Name,
    MixLevel,
    EqGain,
    EqFreq,
    EqQ,
    EqType,
    EqBypass,
    GateAttack,
    GateRelease,
    GateHold,
    GateThreshold,
    CompRatio,
    CompAttack,
    CompRelease,
    CompKnee,
    CompThreshold,
    CompFixed,
    CompType,
    HpfFreq,
    HpfSlope,
    LpfFreq,
    LpfSlope,
    LimRatio,
    LimAttack,
    LimRelease,
    LimKnee,
    LimThreshold,
    Link,
};

struct Slot {
    Kind kind;
    std::size_t width;
    Setting sets;
    const char* name;                   // names a refused value
    std::array<std::uint8_t, 3> fixed;  // Kind::Fixed only
};

// How far the unit carries an edit: over every channel linked with the addressed one, or to
// that channel alone.
enum class Reach : std::uint8_t { Group, Channel };

struct Command {
    std::uint8_t code;
    std::span<const Slot> slots;
    Reach reach;

    constexpr std::size_t data_len() const {
        std::size_t n = 0;
        for (const Slot& s : slots) n += s.width;
        return n;
    }
    // Whether any slot lands in the parameter memory.
    constexpr bool sets_memory() const {
        for (const Slot& s : slots)
            if (s.sets != Setting::None) return true;
        return false;
    }
};

namespace slot {
inline constexpr Slot CHANNEL{Kind::Channel, 1, Setting::None, "channel", {}};
inline constexpr Slot OUTPUT{Kind::Output, 1, Setting::None, "output index", {}};
inline constexpr Slot INPUT{Kind::Input, 1, Setting::None, "input index", {}};
inline constexpr Slot BAND{Kind::Band, 1, Setting::None, "EQ band", {}};
inline constexpr Slot PRESET_NUMBER{Kind::Byte, 1, Setting::None, "preset number", {}};
constexpr Slot word(Setting s) {
    return {Kind::Word, 2, s, nullptr, {}};
}
constexpr Slot masked(Setting s = Setting::None) {
    return {Kind::Masked, 1, s, nullptr, {}};
}
constexpr Slot flag(Setting s = Setting::None) {
    return {Kind::Flag, 1, s, nullptr, {}};
}
}  // namespace slot

namespace detail {
using namespace slot;
using S = Setting;

inline constexpr Slot GAIN[] = {CHANNEL, word(S::Gain)};
inline constexpr Slot MUTE[] = {CHANNEL, flag(S::Mute)};
inline constexpr Slot PHASE[] = {CHANNEL, flag(S::Polarity)};
inline constexpr Slot DELAY[] = {CHANNEL, word(S::Delay)};  // samples at 96 kHz
inline constexpr Slot MATRIX[] = {OUTPUT, {Kind::Byte, 1, S::Routing, "routing mask", {}}};
inline constexpr Slot NAME[] = {CHANNEL, {Kind::Text, CHANNEL_NAME_LEN, S::Name, nullptr, {}}};
inline constexpr Slot RECALL[] = {PRESET_NUMBER};
inline constexpr Slot PRESET_NAME[] = {{Kind::Text, PRESET_NAME_LEN, S::None, nullptr, {}}};
inline constexpr Slot STORE[] = {PRESET_NUMBER};
// [block][mode]; the digital-input switch sends its two flags in the same places.
inline constexpr Slot IO_MODE[] = {masked(), masked()};
inline constexpr Slot EQ[] = {CHANNEL,
                              BAND,
                              word(S::EqGain),
                              word(S::EqFreq),
                              {Kind::Byte, 1, S::EqQ, "Q", {}},
                              masked(S::EqType),
                              flag(S::EqBypass)};
// After the channel, each dynamics command lists its fields in the order its channel's
// memory holds them.
inline constexpr Slot GATE[] = {CHANNEL, word(S::GateAttack), word(S::GateRelease),
                                word(S::GateHold), word(S::GateThreshold)};
inline constexpr Slot COMPRESSOR[] = {CHANNEL,
                                      word(S::CompRatio),
                                      word(S::CompAttack),
                                      word(S::CompRelease),
                                      word(S::CompKnee),
                                      word(S::CompThreshold),
                                      {Kind::Fixed, 3, S::CompFixed, nullptr, {0xAA, 0x00, 0x23}},
                                      masked(S::CompType)};
inline constexpr Slot HPF[] = {
    CHANNEL, word(S::HpfFreq), masked(S::HpfSlope), {Kind::Fixed, 1, S::None, nullptr, {0x0A}}};
inline constexpr Slot LPF[] = {
    CHANNEL, word(S::LpfFreq), masked(S::LpfSlope), {Kind::Fixed, 1, S::None, nullptr, {0x0A}}};
inline constexpr Slot LIMITER[] = {
    CHANNEL,          word(S::LimRatio),    word(S::LimAttack), word(S::LimRelease),
    word(S::LimKnee), word(S::LimThreshold)};
inline constexpr Slot MATRIX_LEVEL[] = {OUTPUT, INPUT, word(S::MixLevel)};
inline constexpr Slot GENERATOR[] = {masked(), masked()};  // source, sine frequency index
inline constexpr Slot LINK[] = {CHANNEL, masked(S::Link)};
inline constexpr Slot EQ_BYPASS[] = {CHANNEL, flag()};  // the whole EQ; not in the memory
}  // namespace detail

inline constexpr Command GAIN{cmd::GAIN, detail::GAIN, Reach::Group};
inline constexpr Command MUTE{cmd::MUTE, detail::MUTE, Reach::Group};
inline constexpr Command PHASE{cmd::PHASE, detail::PHASE, Reach::Group};
inline constexpr Command DELAY{cmd::DELAY, detail::DELAY, Reach::Group};
// Names, routing, mix levels and the link masks themselves stay per channel.
inline constexpr Command MATRIX{cmd::MATRIX, detail::MATRIX, Reach::Channel};
inline constexpr Command NAME{cmd::NAME, detail::NAME, Reach::Channel};
inline constexpr Command RECALL{cmd::RECALL, detail::RECALL, Reach::Channel};
inline constexpr Command PRESET_NAME{cmd::PRESET_NAME, detail::PRESET_NAME, Reach::Channel};
inline constexpr Command STORE{cmd::STORE, detail::STORE, Reach::Channel};
inline constexpr Command IO_MODE{cmd::IO_MODE, detail::IO_MODE, Reach::Channel};
inline constexpr Command EQ{cmd::EQ, detail::EQ, Reach::Group};
inline constexpr Command GATE{cmd::GATE, detail::GATE, Reach::Group};
inline constexpr Command COMPRESSOR{cmd::COMPRESSOR, detail::COMPRESSOR, Reach::Group};
inline constexpr Command HPF{cmd::HPF, detail::HPF, Reach::Group};
inline constexpr Command LPF{cmd::LPF, detail::LPF, Reach::Group};
inline constexpr Command LIMITER{cmd::LIMITER, detail::LIMITER, Reach::Group};
inline constexpr Command MATRIX_LEVEL{cmd::MATRIX_LEVEL, detail::MATRIX_LEVEL, Reach::Channel};
inline constexpr Command GENERATOR{cmd::GENERATOR, detail::GENERATOR, Reach::Channel};
inline constexpr Command LINK{cmd::LINK, detail::LINK, Reach::Channel};
inline constexpr Command EQ_BYPASS{cmd::EQ_BYPASS, detail::EQ_BYPASS, Reach::Channel};

inline constexpr std::array<const Command*, 20> ALL = {
    &GAIN,        &MUTE,    &PHASE,        &DELAY,     &MATRIX, &NAME,       &RECALL,
    &PRESET_NAME, &STORE,   &IO_MODE,      &EQ,        &GATE,   &COMPRESSOR, &HPF,
    &LPF,         &LIMITER, &MATRIX_LEVEL, &GENERATOR, &LINK,   &EQ_BYPASS};

// The layout of a control command by its code; null for every other code.
constexpr const Command* find(std::uint8_t code) {
    for (const Command* c : ALL)
        if (c->code == code) return c;
    return nullptr;
}

// A sent frame read back through its command's layout.
struct Sent {
    const Command& command;
    ByteView data;  // the layout's bytes; anything past them is left out
};

// The command and DATA of a frame as build_packet lays it out: 10 02 src dst LEN CMD DATA
// 10 03 XOR. None for a frame of any other command or too short for its command's layout.
inline std::optional<Sent> read_sent(ByteView frame) {
    constexpr std::size_t TAIL = 3;
    if (frame.size() < cmd::DATA_AT + TAIL) return std::nullopt;
    const Command* c = find(frame[cmd::COMMAND_AT]);
    if (!c || frame.size() - cmd::DATA_AT - TAIL < c->data_len()) return std::nullopt;
    return Sent{*c, frame.subspan(cmd::DATA_AT, c->data_len())};
}

}  // namespace d73::layout
