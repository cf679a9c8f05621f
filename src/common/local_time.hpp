#pragma once
// The time now on this computer's clock and zone, in a strftime form.

#include <string>

namespace d73 {

std::string local_time(const char* format);

}  // namespace d73
