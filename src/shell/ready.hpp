#pragma once
// Loopback port helpers for the desktop mode's own server.

namespace d73::shell {

// A port the system reports free on 127.0.0.1 (bind to port 0, read it, close).
int _free_port();

// Up to 60 connection attempts of 0.2 s each, 0.1 s apart; true once the port answers.
bool wait_until_ready(int port, int attempts = 60);

}  // namespace d73::shell
