#pragma once
// The addresses of --hosts: "127.0.1.1-127.0.1.64" or "127.0.1.1-64", counted up in the last
// part. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace d73::sim {

// The addresses from the first to the last, or none for text of another form or a range
// that runs backwards or beyond the last part's 255.
std::optional<std::vector<std::string>> host_range(std::string_view text);

}  // namespace d73::sim
