#pragma once
// Request values the handshake and the refresh share.

#include <array>

namespace d73 {

// The values of the twelve fixed requests (cmd::FIXED_REQUEST), sent in this order.
inline constexpr std::array<long long, 12> OFFSET_REQUESTS{0,   157, 315, 472,  630,  708,
                                                           787, 866, 945, 1024, 1102, 1181};

}  // namespace d73
