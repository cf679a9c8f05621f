#pragma once
// The command byte of every frame this program sends or recognises, by name. A frame's
// command sits at offset 5: 10 02 src dst LEN CMD.

#include <cstddef>
#include <cstdint>

namespace d73::cmd {

// Where a frame holds its command and its first data byte.
inline constexpr std::size_t COMMAND_AT = 5;
inline constexpr std::size_t DATA_AT = 6;

// Handshake and refresh requests; the opening ones have answers nobody reads.
inline constexpr std::uint8_t OPEN_1 = 0x10;
inline constexpr std::uint8_t OPEN_2 = 0x13;
inline constexpr std::uint8_t OPEN_3 = 0x2C;
inline constexpr std::uint8_t OPEN_4 = 0x22;
inline constexpr std::uint8_t OPEN_5 = 0x14;
inline constexpr std::uint8_t FIXED_REQUEST = 0x56;  // 0x00, then a u16
inline constexpr std::uint8_t READY = 0x12;
inline constexpr std::uint8_t PRESET_NAME_REQUEST = 0x29;  // the unit's reply has the same code
inline constexpr std::uint8_t BLOCK_REQUEST = 0x27;
inline constexpr std::uint8_t BLOCK_REPLY = 0x24;  // also the broadcast after a recall
inline constexpr std::uint8_t KEEPALIVE = 0x40;    // the meter reply has the same code

// Control commands; their DATA layouts are in command_layout.hpp.
inline constexpr std::uint8_t RECALL = 0x20;
inline constexpr std::uint8_t STORE = 0x21;
inline constexpr std::uint8_t PRESET_NAME = 0x26;
inline constexpr std::uint8_t COMPRESSOR = 0x30;
inline constexpr std::uint8_t LPF = 0x31;
inline constexpr std::uint8_t HPF = 0x32;
inline constexpr std::uint8_t EQ = 0x33;
inline constexpr std::uint8_t GAIN = 0x34;
inline constexpr std::uint8_t MUTE = 0x35;
inline constexpr std::uint8_t PHASE = 0x36;
inline constexpr std::uint8_t DELAY = 0x38;
inline constexpr std::uint8_t GENERATOR = 0x39;
inline constexpr std::uint8_t MATRIX = 0x3A;
inline constexpr std::uint8_t LINK = 0x3B;
inline constexpr std::uint8_t EQ_BYPASS = 0x3C;
inline constexpr std::uint8_t NAME = 0x3D;
inline constexpr std::uint8_t GATE = 0x3E;
inline constexpr std::uint8_t LIMITER = 0x3F;
inline constexpr std::uint8_t MATRIX_LEVEL = 0x41;
inline constexpr std::uint8_t IO_MODE = 0x4D;  // also the digital-input switch

}  // namespace d73::cmd
