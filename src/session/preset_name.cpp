/*
 * Cleans up names for display: one function turns Latin-1 bytes into trimmed UTF-8, the other
 * trims text that is already UTF-8.
 */
#include "session/preset_name.hpp"

#include "protocol/text.hpp"

namespace d73 {
namespace {

bool _latin1_space(unsigned c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0;
}

}  // namespace

std::string decode_preset_name(ByteView bytes) {
    std::size_t begin = 0, end = bytes.size();
    // Reading NUL as a blank lets the trimming below remove NUL padding too: 41 42 00 00 gives
    // "AB", while a NUL between letters stays as a space.
    auto byte_at = [&](std::size_t i) -> unsigned { return bytes[i] == 0 ? 0x20u : bytes[i]; };
    while (begin < end && _latin1_space(byte_at(begin))) ++begin;
    while (end > begin && _latin1_space(byte_at(end - 1))) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) append_utf8(out, byte_at(i));
    return out;
}

std::string trim_text(std::string_view text) {
    auto space_len_front = [](std::string_view s) -> std::size_t {
        if (s.empty()) return 0;
        unsigned char c = static_cast<unsigned char>(s[0]);
        if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return 1;
        // U+0085 and U+00A0 take two bytes in UTF-8, so both must go at once or half a character
        // would remain.
        if (s.size() >= 2 && c == 0xC2 &&
            (static_cast<unsigned char>(s[1]) == 0x85 || static_cast<unsigned char>(s[1]) == 0xA0))
            return 2;
        return 0;
    };
    auto space_len_back = [](std::string_view s) -> std::size_t {
        if (s.empty()) return 0;
        unsigned char c = static_cast<unsigned char>(s.back());
        if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return 1;
        // The lead byte must be checked as well, because A0 also ends other characters: C3 A0 is a
        // letter and has to stay.
        if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
            (c == 0x85 || c == 0xA0))
            return 2;
        return 0;
    };
    while (std::size_t n = space_len_front(text)) text.remove_prefix(n);
    while (std::size_t n = space_len_back(text)) text.remove_suffix(n);
    return std::string(text);
}

}  // namespace d73
