/*
 * Formats the current local time; a result that does not fit 64 bytes comes back empty.
 */
#include "common/local_time.hpp"

#include <ctime>

namespace d73 {

std::string local_time(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    return std::strftime(text, sizeof text, format, &local) ? text : "";
}

}  // namespace d73
