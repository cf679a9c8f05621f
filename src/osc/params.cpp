/*
 * Turns a slash-separated address into a Plan from its text alone, then joins that plan with a
 * live preset to give either a request body or the current value. Counting from 1 ends in plan_of:
 * the indices inside a Plan are 0-based. body_of and value_of take live values through _at, which
 * throws NotRead rather than pass on a value that was not read. Nothing is kept between calls, so
 * one plan can be used against later presets.
 */
#include "osc/params.hpp"

#include <charconv>

#include "protocol/channel.hpp"
#include "prs/json_values.hpp"
#include "server/live_routes.hpp"

namespace d73::osc {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// The parts are views into `path` and last no longer than its text. A trailing slash adds no part
// ("in/1/gain/" gives three); a doubled one gives an empty part, which matches no name or number
// later on.
std::vector<std::string_view> _split(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// A number counted from 1 up to `most`, as 0-based; none otherwise.
std::optional<int> _index(std::string_view text, int most) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The number has to fill the whole text: "3x" stops short of the end and is refused, as are an
    // empty text, 0 and a number too large for int. With `most` 4, "4" gives 3 and "5" gives none.
    if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > most)
        return std::nullopt;
    return n - 1;
}

// In these tables the left name serves both the address and the request body, the right one is the
// key in the live preset: "freq" is sent as "freq" but read at "f".
const Members EQ = {{"gain", "g"}, {"freq", "f"}, {"q", "q"}, {"type", "t"}, {"bypass", "bypass"}};
const Members GATE = {
    {"attack", "attack"}, {"release", "release"}, {"hold", "hold"}, {"threshold", "threshold"}};
const Members COMP = {{"ratio", "ratio"},         {"attack", "attack"}, {"release", "release"},
                      {"threshold", "threshold"}, {"knee", "knee"},     {"type", "type"}};
const Members LIMITER = {{"threshold", "threshold"},
                         {"attack", "attack"},
                         {"release", "release"},
                         {"ratio", "ratio"},
                         {"knee", "knee"}};
const Members XOVER = {{"on", "on"}, {"type", "type"}, {"freq", "f"}};

// The plan of one member of a group the command sets whole.
struct Api {
    Route route;
    const char* path;
};
// The route's row, by its path, with the path the access rules name.
#define D73_API(name)                                        \
    Api {                                                    \
        server::answer_control<"/api/" #name>, "/api/" #name \
    }
// The plan carries the whole table, the chosen member included; body_of skips that one. For
// "in/1/eq/3/freq" the group is "/inputs/0/eq/2" and the value "/inputs/0/eq/2/f". `error` is
// written only when no member matches.
std::optional<Plan> _grouped(Api route, json fixed, std::string group, const Members& members,
                             std::string_view key, std::string& error) {
    for (const auto& [member, live_key] : members) {
        if (member != key) continue;
        Plan p;
        p.route = route.route;
        p.api = route.path;
        p.fixed = std::move(fixed);
        p.group = group;
        p.members = members;
        p.member = member;
        p.value = group + "/" + live_key;
        return p;
    }
    error = "no parameter " + std::string(key) + " here";
    return std::nullopt;
}

// `members` stays empty, so body_of needs no neighbours and can build the body even from an empty
// live preset.
Plan _single(Api route, json fixed, const std::string& member, std::string value) {
    Plan p;
    p.route = route.route;
    p.api = route.path;
    p.fixed = std::move(fixed);
    p.member = member;
    p.value = std::move(value);
    return p;
}

// An entry of `unread` covers the value it points at and everything beneath it. The added slash
// keeps "/inputs/1" from also covering "/inputs/10".
bool _unread(const std::string& pointer, const std::vector<std::string>& unread) {
    for (const auto& u : unread)
        if (pointer == u || pointer.starts_with(u + "/")) return true;
    return false;
}

// The reference points into `live` and is good only as long as that is.
const ojson& _at(const ojson& live, const std::string& pointer,
                 const std::vector<std::string>& unread) {
    if (live.empty()) throw NotRead("the unit's settings are not read yet");
    if (_unread(pointer, unread)) throw NotRead("not read from the unit");
    const ojson::json_pointer at(pointer);
    // contains() has to come first, since operator[] on a const json cannot create a missing
    // entry. A null counts as not read.
    if (!live.contains(at) || live[at].is_null()) throw NotRead("not read from the unit");
    return live[at];
}

}  // namespace

std::optional<Plan> plan_of(std::string_view path, std::string& error) {
    const auto parts = _split(path);
    if (parts.size() < 3 || (parts[0] != "in" && parts[0] != "out")) {
        error = "no such address";
        return std::nullopt;
    }
    const bool out = parts[0] == "out";
    const auto ch = _index(parts[1], out ? OUTPUT_COUNT : INPUT_COUNT);
    if (!ch) {
        error = std::string(out ? "outputs are 1-8" : "inputs are 1-4");
        return std::nullopt;
    }
    // Requests number the channels in one row, inputs first, while the live preset counts each
    // kind from 0: "out/1/gain" sends channel INPUT_COUNT but reads "/outputs/0/gain".
    const int device = out ? *ch + INPUT_COUNT : *ch;
    const std::string channel = std::string(out ? "/outputs/" : "/inputs/") + std::to_string(*ch);
    const json on_channel = {{"channel", device}};
    const std::string_view what = parts[2];
    const std::size_t rest = parts.size() - 3;
    using namespace server;

    if (rest == 0) {
        if (what == "gain") return _single(D73_API(gain), on_channel, "db", channel + "/gain");
        if (what == "mute") return _single(D73_API(mute), on_channel, "muted", channel + "/muted");
        if (what == "polarity")
            return _single(D73_API(phase), on_channel, "inverted", channel + "/polarity");
        if (what == "delay") return _single(D73_API(delay), on_channel, "ms", channel + "/delay");
        if (what == "name") return _single(D73_API(name), on_channel, "name", channel + "/name");
    }
    if (what == "eq" && rest == 2) {
        const auto band = _index(parts[3], out ? OUTPUT_EQ_BANDS : INPUT_EQ_BANDS);
        if (!band) {
            error = out ? "output EQ bands are 1-9" : "input EQ bands are 1-8";
            return std::nullopt;
        }
        json fixed = on_channel;
        fixed["band"] = *band;
        return _grouped(D73_API(eq), fixed, channel + "/eq/" + std::to_string(*band), EQ, parts[4],
                        error);
    }
    if (!out && what == "gate" && rest == 1)
        return _grouped(D73_API(gate), on_channel, channel + "/gate", GATE, parts[3], error);
    if (!out && what == "comp" && rest == 1)
        return _grouped(D73_API(comp), on_channel, channel + "/comp", COMP, parts[3], error);
    if (out && what == "limiter" && rest == 1)
        return _grouped(D73_API(limiter), on_channel, channel + "/limiter", LIMITER, parts[3],
                        error);
    if (out && (what == "hpf" || what == "lpf") && rest == 1)
        return _grouped(what == "hpf" ? D73_API(hpf) : D73_API(lpf), on_channel,
                        channel + "/xover/" + (what == "hpf" ? "hp" : "lp"), XOVER, parts[3],
                        error);
    if (out && (what == "mix" || what == "route") && rest == 1) {
        const auto input = _index(parts[3], INPUT_COUNT);
        if (!input) {
            error = "inputs are 1-4";
            return std::nullopt;
        }
        // The matrix routes count outputs on their own, hence *ch and not `device`: "out/3/mix/2"
        // gives output 2, input 1 and the value "/outputs/2/matrix_db/1".
        const std::string i = std::to_string(*input);
        if (what == "mix")
            return _single(D73_API(matrix_level), {{"output", *ch}, {"input", *input}}, "db",
                           channel + "/matrix_db/" + i);
        // The command sets the output's whole mask, so `group` names the full row for body_of to
        // rebuild it from, while `value` points at the one switch a query reads.
        Plan p = _single(D73_API(matrix), {{"output", *ch}}, "mask", channel + "/matrix/" + i);
        p.group = channel + "/matrix";
        p.route_bit = *input;
        return p;
    }
    // Also reached by a known word at the wrong depth ("in/1/gain/2") or on the wrong kind of
    // channel ("in/1/limiter/knee").
    error = "no such address";
    return std::nullopt;
}

json body_of(const Plan& plan, const ojson& live, const std::vector<std::string>& unread,
             const json& value) {
    json body = plan.fixed;
    if (plan.route_bit >= 0) {
        // The routing mask as the unit holds it, with the one input switched; the switch
        // is read by the rule every request's switch is.
        long long mask = 0;
        // An unread row throws here; going on from a mask of 0 would switch the other inputs off.
        // With inputs 1 and 3 routed the mask is 5: input 2 on makes it 7, input 1 off makes it 4.
        const ojson& routed = _at(live, plan.group, unread);
        for (std::size_t k = 0; k < routed.size(); ++k)
            if (to_truth(json::parse(routed[k].dump()))) mask |= 1LL << k;
        if (to_truth(value))
            mask |= 1LL << plan.route_bit;
        else
            mask &= ~(1LL << plan.route_bit);
        body["mask"] = mask;
        return body;
    }
    for (const auto& [member, key] : plan.members) {
        if (member == plan.member) continue;
        // Dump and parse carry the value from ordered_json to json, which are different types. One
        // unread neighbour throws, so no half-filled body comes out.
        body[member] = json::parse(_at(live, plan.group + "/" + key, unread).dump());
    }
    body[plan.member] = value;
    return body;
}

ojson value_of(const Plan& plan, const ojson& live, const std::vector<std::string>& unread) {
    return _at(live, plan.value, unread);
}

// Written out by hand: a member added to a table above does not appear here by itself.
std::vector<std::string> example_paths() {
    return {"in/1/gain",
            "in/1/mute",
            "in/1/polarity",
            "in/1/delay",
            "in/1/name",
            "in/1/eq/1/freq",
            "in/1/eq/1/gain",
            "in/1/eq/1/q",
            "in/1/eq/1/type",
            "in/1/eq/1/bypass",
            "in/1/gate/attack",
            "in/1/gate/release",
            "in/1/gate/hold",
            "in/1/gate/threshold",
            "in/1/comp/ratio",
            "in/1/comp/attack",
            "in/1/comp/release",
            "in/1/comp/threshold",
            "in/1/comp/knee",
            "in/1/comp/type",
            "out/1/gain",
            "out/1/eq/9/freq",
            "out/1/hpf/freq",
            "out/1/hpf/type",
            "out/1/hpf/on",
            "out/1/lpf/freq",
            "out/1/limiter/threshold",
            "out/1/limiter/attack",
            "out/1/limiter/release",
            "out/1/limiter/ratio",
            "out/1/limiter/knee",
            "out/1/mix/1",
            "out/1/route/1"};
}

}  // namespace d73::osc
