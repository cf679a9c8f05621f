#pragma once
// The members of a route's JSON body, declared as data and converted by one piece of code:
// each member is read in the order declared, so the first bad one is the one refused.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace d73::server {

// How a member converts; the conversions and their ranges are those of server/fields.hpp.
enum class As {
    integer,          // a whole number within the signed 64-bit range
    integer_or_none,  // such a number; absent reads as none
    number,           // a finite number
    switch_,          // true/false, a number or null; text refused
    text,             // text only
    text_or_blank,    // text; absent reads as ""
    text_or_none,     // text; absent or null reads as none
    slope,            // a crossover's slope byte: `type` + 1 while the switch `on` holds, else 0
};

struct Member {
    std::string_view name;
    As as;
    // For an integer, a number or a switch (0 is false): the value when the member is
    // absent. None: required.
    std::optional<double> fallback = std::nullopt;
};

using Members = std::vector<Member>;

// `stop`: the answer to the question whether to stop what runs on the unit first; absent
// is no.
inline const Members STOP_RUNNING = {{"stop", As::switch_, 0.0}};

// The converted members of one request, looked up by name.
class Args {
  public:
    using Value = std::variant<long long, double, bool, std::string, std::optional<std::string>,
                               std::optional<long long>>;

    long long integer(std::string_view name) const { return std::get<long long>(at(name)); }
    double number(std::string_view name) const { return std::get<double>(at(name)); }
    bool truth(std::string_view name) const { return std::get<bool>(at(name)); }
    const std::string& text(std::string_view name) const { return std::get<std::string>(at(name)); }
    const std::optional<std::string>& maybe_text(std::string_view name) const {
        return std::get<std::optional<std::string>>(at(name));
    }
    std::optional<long long> maybe_integer(std::string_view name) const {
        return std::get<std::optional<long long>>(at(name));
    }

    void add(std::string_view name, Value value) { values_.emplace_back(name, std::move(value)); }

  private:
    const Value& at(std::string_view name) const;
    std::vector<std::pair<std::string_view, Value>> values_;
};

// Converts the members of body in their order; throws RouteError (BadRequest for a switch
// given as text) naming the first member refused.
Args convert(const nlohmann::json& body, const Members& members);

}  // namespace d73::server
