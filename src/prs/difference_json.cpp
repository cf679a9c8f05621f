/*
 * Turns compared values and whole differences into ordered JSON; difference_json writes both sides
 * through shown_json, under keys its caller picks.
 */
#include "prs/difference_json.hpp"

namespace d73 {

nlohmann::ordered_json shown_json(const Shown& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::ordered_json {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return nullptr;
            else
                return v;
        },
        value);
}

nlohmann::ordered_json difference_json(const Difference& d, const char* a_key, const char* b_key) {
    // Keys keep the order of insertion: what, the two sides, then units if present.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["what"] = d.what;
    j[a_key] = shown_json(d.a);
    j[b_key] = shown_json(d.b);
    if (!d.unit.empty()) j["units"] = d.unit;
    return j;
}

}  // namespace d73
