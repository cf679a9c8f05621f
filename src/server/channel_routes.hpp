#pragma once
// Sending chosen groups of one channel's settings, in the page's channel shape, to a
// channel of the same kind: what copying a channel to others, and undoing it, send.

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

// {"channel", "groups", "settings"} -> {"ok", "sent"}. groups is a list of "gain_delay",
// "eq", "dynamics" (gate and compressor on an input, limiter on an output) and
// "crossover" (outputs only); settings an input or output object of the page's preset
// shape. Every value is converted before the first command goes out; the commands then
// go out paced as EQ-all.
nlohmann::ordered_json api_channel_apply(AppContext& ctx, const nlohmann::json& body);

}  // namespace d73::server
