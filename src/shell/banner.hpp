#pragma once
// What bare-server mode prints on standard output.

#include <string>

namespace d73::shell {

std::string banner_text();
std::string connection_line(bool connected, const std::string& host, int port);
std::string address_text(const std::string& url);

}  // namespace d73::shell
