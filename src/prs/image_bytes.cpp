/*
 * Clamps a text field to the buffer's end, cuts it at its first NUL and converts the bytes before
 * that to UTF-8.
 */
#include "prs/image_bytes.hpp"

#include <algorithm>

#include "prs/latin1.hpp"

namespace d73 {

std::string text_at(ByteView buf, std::size_t off, std::size_t length) {
    if (off >= buf.size()) return {};
    const ByteView field = buf.subspan(off, std::min(length, buf.size() - off));
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return latin1_to_utf8(field.first(static_cast<std::size_t>(end - field.begin())));
}

}  // namespace d73
