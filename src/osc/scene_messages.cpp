#include "osc/scene_messages.hpp"

#include <cmath>

namespace d73::osc {
namespace {

// A whole number as a controller sends it: an integer, or a float with nothing after the
// point (many surfaces send only floats).
std::optional<double> _number(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

}  // namespace

json scene_recall_body(const std::vector<Value>& args, const ojson& scenes) {
    if (args.empty() || args.size() > 2)
        throw SceneValueRefused("a scene's name or number, then a ramp in seconds if any");
    json body;
    if (const auto* name = std::get_if<std::string>(&args[0])) {
        body["name"] = *name;  // a name, even one that reads as a number
    } else {
        const auto n = _number(args[0]);
        const auto& list = scenes.at("scenes");
        if (!n || !std::isfinite(*n) || *n != std::floor(*n))
            throw SceneValueRefused("a scene's name or its number in the list");
        if (*n < 1 || *n > static_cast<double>(list.size()))
            throw SceneValueRefused(list.empty() ? "no scenes stored"
                                    : list.size() == 1
                                        ? "scene 1 is the only one"
                                        : "scenes are 1-" + std::to_string(list.size()));
        body["name"] = list[static_cast<std::size_t>(*n) - 1]["name"].get<std::string>();
    }
    if (args.size() == 2) {
        const auto ramp = _number(args[1]);
        // The route checks the range; a value of another type is never guessed.
        if (!ramp) throw SceneValueRefused("the ramp is a number of seconds");
        body["ramp_seconds"] = *ramp;
    }
    return body;
}

std::vector<Value> scene_names(const ojson& scenes) {
    std::vector<Value> names;
    for (const auto& s : scenes.at("scenes")) names.emplace_back(s["name"].get<std::string>());
    return names;
}

std::optional<std::vector<Value>> scene_recalled(const ojson& scenes) {
    for (const auto& s : scenes.at("scenes")) {
        if (s["recalled"] != true) continue;
        std::vector<Value> answer = {s["name"].get<std::string>()};
        if (s["modified"].is_boolean()) answer.emplace_back(std::int64_t{s["modified"] ? 1 : 0});
        return answer;
    }
    return std::nullopt;
}

}  // namespace d73::osc
