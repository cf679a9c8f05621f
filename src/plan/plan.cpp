/*
 * Compares what a unit holds with what it is to hold and works out what to send. make_unit_plan
 * sorts the differences into changes and kept values, picks the outputs to hold muted, and ends
 * with _sends, which derives the places, the command count and the time from those results. The
 * other public functions read a finished plan: whether it raises a level, what a send must leave
 * out, and what has changed on the unit since.
 */
#include "plan/plan.hpp"

#include <algorithm>
#include <array>

#include "prs/layout.hpp"
#include "prs/text_forms.hpp"

namespace d73::plan {
namespace {

using Image = std::array<std::uint8_t, STATE_IMAGE_LEN>;

// Starts from zeros, so bytes that patch_preset does not write are equal in any two images.
Image _image(const Preset& p) {
    Image image{};
    patch_preset(p, image);
    return image;
}

// The baseline with each value it does not know turned into the opposite of the target's,
// so that the comparison lists every one of them: sending it may change it.
Preset _probe(const Preset& baseline, const KnownBits& known, const Preset& target) {
    // Known bits come from the baseline, unknown ones from the inverted target. With baseline
    // 0x0F, known 0xF0 and target 0x35, the byte becomes 0x0A: the high half is the baseline's 0,
    // and the low half is A, the inverse of 5, so it is sure to differ.
    Image a = _image(baseline);
    const Image b = _image(target);
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = static_cast<std::uint8_t>((a[k] & known[k]) | (~b[k] & ~known[k]));
    return decode_preset(ByteView(a.data(), a.size()));
}

bool _same_spot(const Spot& a, const Spot& b) {
    return a.at == b.at && a.width == b.width && a.bits == b.bits;
}

bool _ends_with(const std::string& text, std::string_view end) {
    // The length test must come first, or the subtraction would wrap round for a text shorter than
    // the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The output and input of a mix level's spot.
std::optional<std::pair<std::size_t, std::size_t>> _mix_level(const Spot& spot) {
    const Field& f = field::OUT_MIX_LEVEL;
    for (std::size_t j = 0; j < N_OUTPUTS; ++j)
        for (std::size_t k = 0; k < f.items; ++k)
            if (f.of(j, k) == spot.at) return std::pair{j, k};
    return std::nullopt;
}

std::size_t _routed(const OutputChannel& ch) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < ch.mix.size(); ++k) n += bit_set(ch.routing, k) ? 1 : 0;
    return n;
}

// Several changes can feed one place, which is to be sent and counted once; the order of first
// appearance is kept.
void _add_once(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

std::string _side_path(bool out, std::size_t ch, const char* what) {
    return std::string(out ? "/outputs/" : "/inputs/") + std::to_string(ch) + "/" + what;
}

std::vector<std::string> _every_place() {
    std::vector<int> every_block;
    for (std::size_t b = 0; b < IMAGE_BLOCKS; ++b) every_block.push_back(static_cast<int>(b));
    return unread_paths(every_block);
}

// The places a send goes to, with the count of its commands and the time they take.
void _sends(UnitPlan& plan, const Pacing& pacing) {
    // A whole send takes its places from what the target knows and ignores the changes; otherwise
    // only the changes' places go.
    if (plan.target.whole) {
        const Unread unread = unread_of(plan.target.known);
        for (auto& path : _every_place())
            if (unread.read(path)) plan.sends.push_back(std::move(path));
    } else {
        bool links[2] = {false, false};  // inputs, outputs
        for (const Change& c : plan.changes) {
            if (_ends_with(c.path, "/link_mask")) {
                // A mask changes the groups of the others: the block's masks go together.
                links[c.path.rfind("/outputs/", 0) == 0 ? 1 : 0] = true;
                continue;
            }
            _add_once(plan.sends, c.path);
        }
        // Masks are added after all other places, and for the full side even when a single mask
        // changed.
        for (int side = 0; side < 2; ++side)
            if (links[side])
                for (std::size_t ch = 0; ch < (side ? N_OUTPUTS : N_INPUTS); ++ch)
                    plan.sends.push_back(_side_path(side, ch, "link_mask"));
    }
    long long commands = 0;
    std::size_t masks[2] = {0, 0};  // inputs, outputs
    for (const std::string& path : plan.sends) {
        if (_ends_with(path, "/link_mask")) {
            ++masks[path.rfind("/outputs/", 0) == 0 ? 1 : 0];
            continue;
        }
        if (!_ends_with(path, "/matrix_db")) {
            ++commands;
            continue;
        }
        // stoul stops at the first character that is no digit, so "/outputs/2/matrix_db" gives 2.
        const std::size_t j = std::stoul(path.substr(std::string("/outputs/").size()));
        // A mix row costs one command per level sent: an output with routing 0b0101 costs two, or
        // the full length of its mix when every level goes.
        commands += static_cast<long long>(plan.target.every_mix_level
                                               ? plan.target.preset.outputs[j].mix.size()
                                               : _routed(plan.target.preset.outputs[j]));
    }
    Seconds time = std::max(pacing.command, pacing.frame_gap) * static_cast<double>(commands) +
                   pacing.before_links;
    for (int side = 0; side < 2; ++side) {
        // A block's links go only when every one of its masks does.
        if (masks[side] != (side ? N_OUTPUTS : N_INPUTS)) continue;
        commands += static_cast<long long>(masks[side]);
        time += pacing.link_group * static_cast<double>(masks[side]) + pacing.link_config;
    }
    // A mute before the send and an unmute after it for each output held muted.
    const auto held = static_cast<long long>(2 * plan.held_muted.size());
    commands += held;
    time += std::max(pacing.command, pacing.frame_gap) * static_cast<double>(held);
    plan.commands = commands;
    plan.time = time;
}

}  // namespace

UnitPlan make_unit_plan(std::string unit, const Preset& baseline, const KnownBits& known,
                        Target target, const Pacing& pacing) {
    UnitPlan plan;
    plan.unit = std::move(unit);
    plan.baseline = baseline;
    plan.baseline_known = known;
    plan.target = std::move(target);
    plan.pacing = pacing;
    // `target` has been moved from by now, so everything below must read it through `t`.
    const Target& t = plan.target;

    auto diffs = compare_presets(_probe(baseline, known, t.preset), t.preset);
    // An undo looks only at the listed spots, so values its target does not know are noted in the
    // loop below when they turn up. Without such a list, all places the target does not know are
    // listed as kept up front, except those `leave` takes out.
    if (t.only) {
        std::erase_if(diffs, [&](const Difference& d) {
            return std::none_of(t.only->begin(), t.only->end(),
                                [&](const Spot& s) { return _same_spot(s, d.spot); });
        });
    } else {
        for (auto& path : unread_of(t.known).paths)
            if (!t.leave || !t.leave(path)) plan.kept.push_back({std::move(path), t.unknown_why});
    }

    for (Difference& d : diffs) {
        std::string path = place_path(d.spot);
        // `leave` is asked before the other tests, so its reason wins over an unknown or unrouted
        // value.
        if (t.leave) {
            if (auto why = t.leave(path)) {
                const bool listed = std::any_of(plan.kept.begin(), plan.kept.end(),
                                                [&](const Kept& k) { return k.path == path; });
                if (!why->empty() && !listed) plan.kept.push_back({path, std::move(*why)});
                continue;
            }
        }
        if (!spot_known(t.known, d.spot)) {
            if (t.only && std::none_of(plan.kept.begin(), plan.kept.end(),
                                       [&](const Kept& k) { return k.path == path; }))
                plan.kept.push_back({path, t.unknown_why});
            continue;
        }
        // Kept with a reason rather than dropped, since a push of routed levels alone would never
        // send this value although it differs.
        if (!t.every_mix_level) {
            if (const auto mix = _mix_level(d.spot);
                mix && !bit_set(t.preset.outputs[mix->first].routing, mix->second)) {
                plan.kept.push_back({path, d.what + ": the input is not routed, so its level "
                                                    "is not sent"});
                continue;
            }
        }
        Change c;
        c.path = std::move(path);
        c.what = std::move(d.what);
        // When the unit's value is not known, d.a is the inverted bits made by _probe and not a
        // real reading, so it must not be shown.
        c.from = spot_known(known, d.spot) ? std::move(d.a) : Shown();
        c.to = std::move(d.b);
        c.units = std::move(d.unit);
        c.spot = d.spot;
        plan.changes.push_back(std::move(c));
    }
    // An output is held only if its mute was read and it is unmuted both before and after. One
    // that is muted now is silent already, and one that ends muted must not be unmuted after the
    // send.
    if (t.mute_first) {
        const Unread unread = unread_of(known);
        for (std::size_t j = 0; j < N_OUTPUTS; ++j)
            if (unread.read(_side_path(true, j, "muted")) && !bit_set(baseline.out_mute, j) &&
                !bit_set(t.preset.out_mute, j))
                plan.held_muted.push_back(j);
    }
    // Has to come last: it reads the changes, the target and the held outputs.
    _sends(plan, pacing);
    return plan;
}

// Doubtful cases count as a rise. A gain going from −12 to −6 dB gives true, from −6 to −12 dB
// false.
bool raises_levels(const UnitPlan& plan) {
    const auto number = [](const Shown& v) -> std::optional<double> {
        if (const auto* d = std::get_if<double>(&v)) return *d;
        if (const auto* n = std::get_if<long long>(&v)) return static_cast<double>(*n);
        return std::nullopt;
    };
    for (const Change& c : plan.changes) {
        if (_ends_with(c.path, "/muted")) {
            const auto* to = std::get_if<bool>(&c.to);
            const auto* from = std::get_if<bool>(&c.from);
            // True when the channel ends unmuted and was not known to be unmuted before.
            if (to && !*to && !(from && !*from)) return true;
            continue;
        }
        if (!_ends_with(c.path, "/gain") && !_ends_with(c.path, "/matrix_db")) continue;
        const auto from = number(c.from), to = number(c.to);
        if (!from || !to) {
            if (c.from != c.to) return true;  // not known, or a row of levels: may rise
            continue;
        }
        if (*to > *from) return true;
    }
    return false;
}

Unread left_out_of_send(const UnitPlan& plan) {
    Unread out;
    std::vector<std::string> held;
    // The mutes of held outputs are left out even when the plan sends them, because _set_held in
    // apply.cpp sets them itself. A send that included them would unmute the outputs too early.
    for (std::size_t j : plan.held_muted) held.push_back(_side_path(true, j, "muted"));
    for (auto& path : _every_place())
        if (std::find(plan.sends.begin(), plan.sends.end(), path) == plan.sends.end() ||
            std::find(held.begin(), held.end(), path) != held.end())
            out.paths.push_back(std::move(path));
    return out;
}

std::vector<std::string> stale_changes(const UnitPlan& plan, const std::string& name,
                                       const Preset& now, const KnownBits& now_known) {
    std::vector<std::string> found;
    const std::string on = " on " + name;
    // Only values known when the plan was made can be reported as lost; one that was unknown then
    // gave the plan nothing to rest on.
    const Unread unread_then = unread_of(plan.baseline_known);
    for (const auto& path : unread_of(now_known).paths)
        if (unread_then.read(path)) found.push_back(path + on + " could not be read again");
    for (const Difference& d : compare_presets(plan.baseline, now)) {
        // If either side is not known, the difference says nothing about a real change.
        if (!spot_known(plan.baseline_known, d.spot) || !spot_known(now_known, d.spot)) continue;
        // The earlier value goes without its unit, which the current value in the same sentence
        // already shows.
        std::string then = value_text(d.a, "");
        found.push_back(d.what + on + " is " + value_text(d.b, d.unit) + " now, " + then +
                        " when the plan was made");
    }
    return found;
}

// Only a leading hyphen is replaced, by the three UTF-8 bytes of U+2212; hyphens further on in the
// text stay.
std::string value_text(const Shown& v, const std::string& units) {
    if (std::holds_alternative<std::monostate>(v)) return "not known";
    std::string text = shown_text(v, units);
    // A minus sign, not a hyphen, as the page writes it.
    if (!text.empty() && text[0] == '-') text = "\xE2\x88\x92" + text.substr(1);
    return text;
}

}  // namespace d73::plan
