#pragma once
// What a user should hear before the program closes: a generator set playing from here, or
// edits a unit has not received, on any unit. Read from what this computer knows.

#include <optional>
#include <string>

#include "server/app.hpp"

namespace d73::server {

struct ClosingQuestion {
    // "The generator is on (Pink noise) on Unit 1 (127.0.0.1)." and what is pending
    std::string text;
    bool generator_on = false;  // offer "Switch it off and close"
};

// None when nothing is playing from here and nothing is pending.
std::optional<ClosingQuestion> closing_question(AppContext& ctx);

// Switches off every generator set playing from here and keeps that as known. Answers the
// failures, one sentence each ("Unit 2 (127.0.0.2) is not connected (...)."), empty when
// all went.
std::string switch_generators_off(AppContext& ctx);

}  // namespace d73::server
