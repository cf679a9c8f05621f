#pragma once
// Loopback port helpers for the desktop mode's own server.

namespace d73::shell {

// Up to 60 connection attempts of 0.2 s each, 0.1 s apart; true once the port answers.
bool wait_until_ready(int port, int attempts = 60);

}  // namespace d73::shell
