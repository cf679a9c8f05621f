#pragma once
// Which unit of the program's list an OSC address names: by its number in the list (from 1),
// its address or its name. A name is matched without regard to case, as written or with each
// character an OSC address keeps for itself written as '_'. Text that names two units is
// refused rather than guessed. Pure.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace d73::osc {

struct ListedUnit {
    std::string name;  // "Unit 1", "Main L"
    std::string host;  // "127.0.0.1"
};

// The name as an OSC address part takes it: "Main L" → "Main_L".
std::string address_part(std::string_view name);

// The index in `units` (0: the first unit) that `text` names, or the error to answer.
std::variant<std::size_t, std::string> find_unit(std::string_view text,
                                                 const std::vector<ListedUnit>& units);

}  // namespace d73::osc
