/*
 * Builds the console program's start-up texts as plain strings and prints nothing, so the caller
 * picks the stream and flushes it.
 */
#include "shell/banner.hpp"

namespace d73::shell {

std::string banner_text() {
    std::string rule = "  ";
    // One character is three bytes in UTF-8: 34 columns, but 102 bytes.
    for (int i = 0; i < 34; ++i) rule += "\xE2\x94\x80";  // U+2500
    return "\n  Varizi FIR DSP D73 \xE2\x80\x94 Control App\n" + rule + "\n";
}

std::string connection_line(bool connected, const std::string& host, int port) {
    if (connected) return "  DSP connected at " + host + ":" + std::to_string(port) + "\n";
    return "  DSP not found at " + host + " \xE2\x80\x94 will keep retrying in background\n";
}

std::string address_text(const std::string& url) {
    return "\n  Open your browser at:  " + url + "\n\n";
}

}  // namespace d73::shell
