#pragma once
// The unit's side of the link: cuts the byte stream from the program into frames by LEN
// (a data byte 0x10 comes unescaped, so 10 03 may occur inside DATA) and checks each one.

#include <cstddef>
#include <optional>

#include "protocol/frame.hpp"

namespace d73::sim {

class FrameReader {
  public:
    void feed(ByteView bytes);
    // The next complete frame that passed every check, or none until more bytes come.
    std::optional<Bytes> next();
    // Bytes skipped while looking for a frame start, and frames refused by a check.
    std::size_t skipped_bytes() const { return skipped_; }
    std::size_t refused_frames() const { return refused_; }
    std::size_t pending() const { return buf_.size(); }

  private:
    Bytes buf_;
    std::size_t skipped_ = 0;
    std::size_t refused_ = 0;
};

}  // namespace d73::sim
