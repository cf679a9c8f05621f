/*
 * Converts a JSON body into typed values from a table of members: convert runs each row through
 * convert_one, whose result takes the variant alternative that fits the row's kind. Args then
 * finds values by name, so a getter must ask for the type its row produced, or std::get throws.
 */
#include "server/route_members.hpp"

#include <limits>
#include <stdexcept>

#include "server/fields.hpp"

namespace d73::server {
namespace {

Args::Value convert_one(const json& body, const Member& m) {
    switch (m.as) {
        case As::integer:
            // The fallback is held as a double and cut to a whole number here: 2.9 would become 2.
            return m.fallback ? int_field(body, m.name, static_cast<long long>(*m.fallback))
                              : int_field(body, m.name);
        case As::integer_or_none:
            return find(body, m.name) ? std::optional<long long>(int_field(body, m.name))
                                      : std::nullopt;
        case As::number:
            return m.fallback ? num_field(body, m.name, *m.fallback) : num_field(body, m.name);
        case As::switch_:
            return m.fallback ? truth_field(body, m.name, *m.fallback != 0)
                              : truth_field(body, m.name);
        case As::text:
            return text_field(body, m.name);
        case As::text_or_blank:
            return text_field(body, m.name, "");
        case As::text_or_none: {
            std::optional<std::string> text;
            if (const json* v = find(body, m.name); v && !v->is_null()) text = to_text(*v, m.name);
            return text;
        }
        case As::slope: {
            // With the switch off or absent, `type` is not read and may be missing. With it on, a
            // `type` of 3 gives 4.
            if (!truth_field(body, "on", false)) return 0LL;
            const long long type = int_field(body, "type");
            // The byte is type + 1, which must not overflow.
            if (type == std::numeric_limits<long long>::max())
                throw RouteError("field 'type': beyond the integer range");
            return type + 1;
        }
    }
    throw std::logic_error("unknown member kind");
}

}  // namespace

// An unknown name is a mistake in the calling route, not in the request, hence logic_error and not
// RouteError.
const Args::Value& Args::at(std::string_view name) const {
    for (const auto& [key, value] : values_)
        if (key == name) return value;
    throw std::logic_error("no member " + std::string(name));
}

// Args keeps the names as views, so the text behind them must outlive the result, as string
// literals do.
Args convert(const json& body, const Members& members) {
    Args args;
    for (const Member& m : members) args.add(m.name, convert_one(body, m));
    return args;
}

}  // namespace d73::server
