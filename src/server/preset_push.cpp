/*
 * Turns a preset into a run of device commands, sent one by one on the calling thread, and reports
 * how far the run got. push_preset sets up a Push, the state its helpers share, and _push_all
 * walks inputs, then outputs, then link masks. Commands for single values go through Push::issue,
 * which decides whether to send, counts and paces. A failed send becomes an exception that unwinds
 * to push_preset, where part_way_text words the progress reached.
 */
#include "server/preset_push.hpp"

#include <span>
#include <thread>

#include "protocol/channel.hpp"
#include "prs/preset_values.hpp"
#include "server/fields.hpp"
#include "server/links.hpp"
#include "server/route_pacing.hpp"
#include "session/dsp_connection.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

// One push under way: where it sends, what it has sent and what it leaves out.
struct Push {
    DSPConnection& dsp;
    const RoutePacing& pacing;
    const Unread& unread;
    const SentCount& on_sent;
    PushCounters n;
    std::vector<std::string> skipped;
    // Channels sent in full so far, in the push's order (In 1-4, Out 1-8); 12 once every
    // channel went and only the links remain.
    int channels_done = 0;
    // Kept for on_sent: issue raises it only when on_sent is set, so a total that must hold
    // without a callback has to come from the counters in n.
    long long sent = 0;

    // Issues one command of the push: a command that did not go out ends the push, since
    // everything after it would be lost as well. One whose value was never read is left
    // out. `place` is the value's key under its channel ("gain", "eq/3").
    template <class F>
    void issue(long long& counter, const char* what, long long channel, const std::string& place,
               F&& send) {
        const std::string path = place_of(channel, place);
        // A value left out is no failure: it returns before the send, so it is neither counted nor
        // paused for, and its channel can still count as done.
        if (!unread.read(path)) {
            skipped.push_back(path);
            return;
        }
        // Thrown before the count, so the counters hold only commands that went out.
        if (!send())
            throw RouteError(std::string(what) + " on " + page_label_of(channel) + " was not sent");
        ++counter;
        if (on_sent) on_sent(++sent);
        // The pause blocks the caller, so a push lasts at least the number of issued commands
        // times this pause.
        std::this_thread::sleep_for(pacing.push_command_pause);
    }

    static std::string place_of(long long channel, const std::string& place) {
        // The result is used without a check, so `channel` must be a valid device number: 0-3 for
        // inputs, 4-11 for outputs.
        const ChannelId ch = *ChannelId::from_device(channel);
        return std::string(ch.is_input() ? "/inputs/" : "/outputs/") + std::to_string(ch.index()) +
               "/" + place;
    }
};

// `muted` comes from the caller because mute bits sit in one word per block of the preset, not in
// the channel.
void _push_common(Push& p, const Channel& ch, bool muted, long long c) {
    DSPConnection& dsp = p.dsp;
    const std::string name = name_text(ch.name);
    p.issue(p.n.names, "set_name", c, "name", [&] { return dsp.set_name(c, name); });
    const double gain = gain_db_of(ch.gain);
    p.issue(p.n.gain, "set_gain", c, "gain", [&] { return dsp.set_gain(c, gain); });
    const double delay = delay_ms_of(ch.delay);
    p.issue(p.n.delay, "set_delay", c, "delay", [&] { return dsp.set_delay(c, delay); });
    p.issue(p.n.mute, "set_mute", c, "muted", [&] { return dsp.set_mute(c, muted); });
    const bool inverted = ch.polarity != 0;
    p.issue(p.n.phase, "set_phase", c, "polarity", [&] { return dsp.set_phase(c, inverted); });
}

// Bit b of `bypass_word` belongs to band b. Each band is a command with its own key, so one unread
// band leaves the others going out.
void _push_eq(Push& p, std::span<const EqBand> bands, std::uint16_t bypass_word, long long c) {
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto number = static_cast<long long>(b);
        const double gain = eq_gain_db_of(bands[b].gain);
        const double freq = freq_hz_of(bands[b].freq);
        const double q = q_of(bands[b].q);
        const int type = eq_type_index(bands[b].type);
        const bool bypassed = bit_set(bypass_word, b);
        p.issue(p.n.eq, "set_eq", c, "eq/" + std::to_string(b),
                [&] { return p.dsp.set_eq(c, number, gain, freq, q, type, bypassed); });
    }
}

// The link masks of one block, or none of them when one was never read.
void _push_links(Push& p, const std::vector<long long>& masks, long long base) {
    // Every mask is checked before any is sent, so a block is never left half linked by an unread
    // value. `base` is the device number of the block's first channel.
    std::vector<std::string> unread;
    for (std::size_t k = 0; k < masks.size(); ++k) {
        const std::string path = Push::place_of(base + static_cast<long long>(k), "link_mask");
        if (!p.unread.read(path)) unread.push_back(path);
    }
    if (unread.empty()) {
        // push_block_links adds to n.link itself, so the block's share is the difference: a
        // counter going from 4 to 12 raises `sent` by 8.
        const long long before = p.n.link;
        push_block_links(p.dsp, masks, base, p.n, p.pacing);
        // a block's links go together: counted once they went
        p.sent += p.n.link - before;
        // One call covers the whole block, and a block that sent no link makes none.
        if (p.on_sent && p.n.link != before) p.on_sent(p.sent);
        return;
    }
    // Masks that were read are listed too, since none of the block went.
    for (std::size_t k = 0; k < masks.size(); ++k)
        p.skipped.push_back(Push::place_of(base + static_cast<long long>(k), "link_mask"));
}

// The order here is a contract with part_way_text, which turns channels_done back into channel
// names; reordering the loops would make its message wrong.
void _push_all(Push& push, const Preset& p, MixLevels levels) {
    DSPConnection& dsp = push.dsp;
    PushCounters& n = push.n;
    for (std::size_t i = 0; i < p.inputs.size(); ++i) {
        const InputChannel& ch = p.inputs[i];
        const long long c = ChannelId::input(static_cast<int>(i)).device();
        _push_common(push, ch, bit_set(p.in_mute, i), c);
        _push_eq(push, ch.eq, p.in_eq_bypass[i], c);
        const double attack = static_cast<double>(time_ms_of(ch.gate.attack)),
                     release = static_cast<double>(time_ms_of(ch.gate.release)),
                     hold = static_cast<double>(time_ms_of(ch.gate.hold)),
                     threshold = threshold_db_of(ch.gate.threshold);
        push.issue(n.gate, "set_gate", c, "gate",
                   [&] { return dsp.set_gate(c, attack, release, hold, threshold); });
        const Compressor& k = ch.comp;
        const int ratio = comp_ratio_index(k.ratio);
        const double k_attack = static_cast<double>(time_ms_of(k.attack)),
                     k_release = static_cast<double>(time_ms_of(k.release)),
                     k_threshold = threshold_db_of(k.threshold), knee = k.knee;
        const long long type = k.type;
        push.issue(n.comp, "set_compressor", c, "comp", [&] {
            return dsp.set_compressor(c, ratio, k_attack, k_release, k_threshold, knee, type);
        });
        // Raised only after the channel's last command: a failure within In 3 leaves it at 2,
        // reported as "In 1–2 in full".
        ++push.channels_done;
    }

    for (std::size_t j = 0; j < p.outputs.size(); ++j) {
        const OutputChannel& ch = p.outputs[j];
        // Two numberings are in use: the matrix commands take the output's own index from 0, the
        // others the device number `c`. The key and error text need `c` in both cases.
        const auto out = static_cast<long long>(j);
        const long long c = ChannelId::output(static_cast<int>(j)).device();
        _push_common(push, ch, bit_set(p.out_mute, j), c);

        // Rebuilt from the bits that have a mix entry, so higher bits of `routing` never reach the
        // unit. With four entries, 0x15 goes as 5.
        long long mask = 0;
        for (std::size_t k = 0; k < ch.mix.size(); ++k)
            if (bit_set(ch.routing, k)) mask |= 1LL << k;
        push.issue(n.matrix, "set_matrix", c, "matrix", [&] { return dsp.set_matrix(out, mask); });

        _push_eq(push, ch.eq, p.out_eq_bypass[j], c);

        const double hpf_freq = freq_hz_of(ch.xover.hpf_freq);
        const int hpf_slope = slope_command_byte(ch.xover.hpf_slope);
        // Both filters add to the xover counter but have separate keys, so one can go while the
        // other is left out.
        push.issue(n.xover, "set_hpf", c, "xover/hp",
                   [&] { return dsp.set_hpf(c, hpf_freq, hpf_slope); });
        const double lpf_freq = freq_hz_of(ch.xover.lpf_freq);
        const int lpf_slope = slope_command_byte(ch.xover.lpf_slope);
        push.issue(n.xover, "set_lpf", c, "xover/lp",
                   [&] { return dsp.set_lpf(c, lpf_freq, lpf_slope); });

        const Limiter& l = ch.limiter;
        const double threshold = threshold_db_of(l.threshold),
                     attack = static_cast<double>(time_ms_of(l.attack)),
                     release = static_cast<double>(time_ms_of(l.release)), knee = l.knee;
        const long long ratio = l.ratio;
        push.issue(n.limiter, "set_limiter", c, "limiter",
                   [&] { return dsp.set_limiter(c, threshold, attack, release, ratio, knee); });

        // All levels of an output share one key, so they are sent or left out together.
        for (std::size_t k = 0; k < ch.mix.size(); ++k) {
            // An unrouted level passed over here is not listed as skipped. With inputs 0 and 2
            // routed, `routed` sends two levels.
            if (levels == MixLevels::routed && !bit_set(ch.routing, k)) continue;
            const double db = gain_db_of(ch.mix[k]);
            const auto input = static_cast<long long>(k);
            push.issue(n.mtxlvl, "set_matrix_level", c, "matrix_db",
                       [&] { return dsp.set_matrix_level(out, input, db); });
        }
        ++push.channels_done;
    }

    std::this_thread::sleep_for(push.pacing.push_before_links);

    // Collected in channel order, since _push_links finds a mask's channel from its position.
    std::vector<long long> in_masks, out_masks;
    for (const auto& ch : p.inputs) in_masks.push_back(ch.link);
    for (const auto& ch : p.outputs) out_masks.push_back(ch.link);
    _push_links(push, in_masks, ChannelId::input(0).device());
    _push_links(push, out_masks, ChannelId::output(0).device());
}

}  // namespace

// ordered_json keeps the order written here; a new counter must be added by hand to appear in the
// answer.
nlohmann::ordered_json to_json(const PushCounters& n) {
    return {{"names", n.names}, {"gain", n.gain},     {"delay", n.delay},     {"mute", n.mute},
            {"phase", n.phase}, {"matrix", n.matrix}, {"eq", n.eq},           {"gate", n.gate},
            {"comp", n.comp},   {"xover", n.xover},   {"limiter", n.limiter}, {"mtxlvl", n.mtxlvl},
            {"link", n.link}};
}

// With channels_done 3 it says "Sent: In 1–3 in full; not sent: all or part of In 4, Out 1–8, and
// the links".
std::string part_way_text(const std::string& unit, const std::string& failure, int channels_done) {
    // from and to in push order, 0-11: "In 2–4", "In 4, Out 1–8"
    const auto range = [](int from, int to) {
        const auto span = [](ChannelId a, ChannelId b) {
            return a == b ? a.page_label() : a.page_label() + "\u2013" + std::to_string(b.number());
        };
        const ChannelId a = *ChannelId::from_device(from), b = *ChannelId::from_device(to);
        // As `from` is never above `to`, a mixed range always runs from an input to an output and
        // is split at the last input.
        if (a.is_input() == b.is_input()) return span(a, b);
        return span(a, ChannelId::input(INPUT_COUNT - 1)) + ", " + span(ChannelId::output(0), b);
    };
    // Both ends need their own wording: at 0 nothing precedes the stop and at 12 no channel
    // follows, so range would get an end below its start.
    const int all = INPUT_COUNT + OUTPUT_COUNT;
    std::string sent =
        channels_done == 0 ? "nothing in full" : range(0, channels_done - 1) + " in full";
    std::string unsent;
    if (channels_done < all)
        unsent = "all or part of " + range(channels_done, all - 1) + ", and the links";
    else
        unsent = "all or part of the links";
    return "The push to " + unit + " stopped part-way: " + failure + ". Sent: " + sent +
           "; not sent: " + unsent + ". " + unit + " now holds part of this preset.";
}

nlohmann::ordered_json push_preset(DSPConnection& dsp, const Preset& preset,
                                   const RoutePacing& pacing, const std::string& unit,
                                   MixLevels levels, const Unread& unread,
                                   const SentCount& on_sent) {
    // Checked once, before the first command; later trouble shows as a send that returns false.
    if (!dsp.connected())
        return {{"ok", false}, {"error", unit + " is not connected: nothing was sent"}};
    Push push{dsp, pacing, unread, on_sent, {}, {}, 0, 0};
    try {
        _push_all(push, preset, levels);
    } catch (const std::exception& e) {
        ojson answer = {{"ok", false},
                        {"error", part_way_text(unit, e.what(), push.channels_done)},
                        {"pushed", to_json(push.n)}};
        // On failure the key appears only when something was left out, while a success always
        // carries it, even empty.
        if (!push.skipped.empty()) answer["skipped"] = push.skipped;
        return answer;
    }
    return {{"ok", true}, {"pushed", to_json(push.n)}, {"skipped", push.skipped}};
}

}  // namespace d73::server
