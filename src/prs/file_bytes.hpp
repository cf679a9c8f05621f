#pragma once
// Whole-file reads and the replace-by-rename write used by preset files.

#include <cstdint>
#include <filesystem>
#include <span>

#include "protocol/frame.hpp"

namespace d73 {

// The whole file; PrsError with the path and the system's message when it cannot be read.
Bytes read_file_bytes(const std::filesystem::path& path);

// The first bytes of a file, as many as `room` takes, and the file's whole length.
struct FileHead {
    std::size_t read;
    std::size_t size;
};
FileHead read_file_head(const std::filesystem::path& path, std::span<std::uint8_t> room);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a reader sees
// the old file or the new one and never a part. PrsError with the system's message.
void write_file_replacing(const std::filesystem::path& path, ByteView bytes);

}  // namespace d73
