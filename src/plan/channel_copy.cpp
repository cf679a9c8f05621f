/*
 * Builds the target for copying one channel onto others by writing the source channel into a scene
 * of the destination unit. The scene starts as what that unit holds now; the destination channels
 * are then overwritten and named in the scene, and the chosen kinds become its scope.
 * recall_target turns the scene into the target.
 */
#include "plan/channel_copy.hpp"

#include <stdexcept>
#include <tuple>

#include "prs/layout.hpp"

namespace d73::plan {
namespace {

struct Place {
    bool output = false;
    std::size_t index = 0;
};

// Accepts the prefix and exactly one digit below the side's count: "/inputs/3" gives input 3,
// while "/inputs/4" and "/inputs/12" throw.
Place _place(const std::string& channel) {
    for (const auto& [prefix, output, count] :
         {std::tuple{"/inputs/", false, N_INPUTS}, std::tuple{"/outputs/", true, N_OUTPUTS}}) {
        const std::string p = prefix;
        if (channel.rfind(p, 0) != 0 || channel.size() != p.size() + 1) continue;
        const char c = channel.back();
        // The test against '0' comes first, so the difference cannot be negative when it is cast
        // to an unsigned type.
        if (c >= '0' && static_cast<std::size_t>(c - '0') < count)
            return {output, static_cast<std::size_t>(c - '0')};
    }
    throw std::invalid_argument("not a channel: \"" + channel + "\" (\"/inputs/0\" ...)");
}

// Changes one bit and keeps the other channels' bits: word 0b0101 with bit 1 on gives 0b0111.
std::uint16_t _with_bit(std::uint16_t word, std::size_t bit, bool on) {
    return static_cast<std::uint16_t>(on ? word | (1u << bit) : word & ~(1u << bit));
}

}  // namespace

Target copy_target(const Preset& source, const std::string& from, const Preset& now,
                   const std::vector<std::string>& to, const std::vector<Kind>& kinds,
                   bool same_unit) {
    const Place src = _place(from);
    Scene scene;
    scene.values = now;
    scene.scope = kinds;
    for (const std::string& channel : to) {
        const Place dst = _place(channel);
        if (dst.output != src.output)
            throw std::invalid_argument(channel + " is not of the side of " + from);
        // On another unit the same index is a different channel, so it is allowed there.
        if (same_unit && dst.index == src.index)
            throw std::invalid_argument(channel + " is the channel copied");
        Preset& p = scene.values;
        // The channel is copied whole, whatever the kinds; the scope is what narrows it. Mute and
        // EQ bypass are stored outside the channel's own struct, so they have to be copied beside
        // it.
        if (src.output) {
            p.outputs[dst.index] = source.outputs[src.index];
            p.out_mute = _with_bit(p.out_mute, dst.index, bit_set(source.out_mute, src.index));
            p.out_eq_bypass[dst.index] = source.out_eq_bypass[src.index];
        } else {
            p.inputs[dst.index] = source.inputs[src.index];
            p.in_mute = _with_bit(p.in_mute, dst.index, bit_set(source.in_mute, src.index));
            p.in_eq_bypass[dst.index] = source.in_eq_bypass[src.index];
        }
        scene.channels.push_back(channel);
    }
    // The kinds were chosen for the copy: none of them is kept back.
    Target t = recall_target(scene, {});
    t.unknown_why = "not read from the unit copied from";
    return t;
}

}  // namespace d73::plan
