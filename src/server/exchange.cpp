/*
 * Finds headers by name without regard to case: a Request in its sorted multimap, a Response by
 * scanning its list.
 */
#include "server/exchange.hpp"

#include <algorithm>
#include <cctype>

namespace d73::server {

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Request::header(std::string_view name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Response::header(std::string_view name) const {
    // Names match when neither sorts before the other, as "etag" and "ETag" do.
    for (const auto& [key, value] : headers)
        if (!HeaderNameLess{}(key, name) && !HeaderNameLess{}(name, key)) return value;
    return {};
}

}  // namespace d73::server
