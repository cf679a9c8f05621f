/*
 * Turns received bytes, however the stream splits them, back into whole frames. feed appends to a
 * buffer and next consumes from its front, so a caller feeds once and then calls next until it
 * returns nothing. A half-received frame stays buffered for the following feed.
 */
#include "sim/frame_reader.hpp"

namespace d73::sim {

void FrameReader::feed(ByteView bytes) {
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> FrameReader::next() {
    std::size_t j = 0;
    std::optional<Bytes> found;
    while (j < buf_.size()) {
        if (buf_[j] != 0x10 || (j + 1 < buf_.size() && buf_[j + 1] != 0x02)) {
            ++j;
            ++skipped_;
            continue;
        }
        if (j + 5 > buf_.size()) break;  // LEN not here yet
        const std::size_t len = buf_[j + 4];
        // Around the data stand 10 02, two header bytes, LEN, 10 03 and the XOR of everything
        // before it: LEN 1 makes 9 bytes.
        const std::size_t total = len + 8;
        if (j + total > buf_.size()) break;
        const std::uint8_t* f = buf_.data() + j;
        std::uint8_t x = 0;
        for (std::size_t k = 0; k + 1 < total; ++k) x ^= f[k];
        const bool ok = len >= 1 && f[2] == 0x00 && f[3] == DEV_ID && f[5 + len] == 0x10 &&
                        f[6 + len] == 0x03 && f[7 + len] == x;
        if (!ok) {
            // Not a frame after all: resynchronise on the next start marker.
            ++refused_;
            ++j;
            ++skipped_;
            continue;
        }
        found = Bytes(f, f + total);
        j += total;
        break;
    }
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(j));
    return found;
}

}  // namespace d73::sim
