#pragma once
// The emulated unit without any I/O: its parameter memory, the preset slots, link
// mirroring and the reply to every frame it accepts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.hpp"

namespace d73::sim {

inline constexpr std::size_t MEMORY_SIZE = 1600;
inline constexpr int N_BLOCKS = 32;
inline constexpr int N_USER_SLOTS = 20;  // slots 1-20; slot 0 is the factory preset
inline constexpr std::size_t PRESET_NAME_LEN = 14;

// Settings that have no place in the memory image.
struct Aside {
    std::array<bool, 12> eq_bypass{};  // whole-channel EQ bypass, by device channel
    int generator_source = 0;          // 0 analogue, 1 pink, 2 white, 3 sine
    int generator_freq_idx = 0;        // 0-30, third octaves from 20 Hz
    std::array<int, 2> io_mode{};      // [input side, output side]: 0 analogue, 1 AES/EBU
};

// What one accepted frame leads to.
struct Outcome {
    std::vector<Bytes> replies;  // to send at once, in order
    int block_request = -1;      // a 0x27 poll for this block; the caller answers it
    bool meter_request = false;  // a 0x40 keep-alive; the caller answers with levels
    bool recalled = false;       // a preset was loaded: the caller broadcasts the blocks
    bool applied = false;        // a control command changed the unit
};

class Unit {
  public:
    Unit();  // factory setting with a few named user presets

    // One complete, checked frame from the program.
    Outcome apply(ByteView frame);

    // A new control connection starts before the handshake.
    void begin_session() { ready_ = false; }
    bool ready() const { return ready_; }

    // The 0x24 frame carrying block i (0-31) of the working memory.
    Bytes block_frame(int index) const;

    const Bytes& memory() const { return memory_; }
    void set_memory(const Bytes& memory);  // must be MEMORY_SIZE bytes
    const Aside& aside() const { return aside_; }

    // Slot 0-20. The name is the 14-byte field of the slot's image, trailing blanks and
    // NULs removed.
    std::string preset_name(int slot) const;
    void set_preset_name(int slot, std::string_view name);
    Bytes preset_memory(int slot) const;
    void set_preset_memory(int slot, const Bytes& memory);
    std::string working_name() const;
    int recalls() const { return recalls_; }

  private:
    void _apply_control(std::uint8_t cmd, ByteView data, Outcome& out);
    std::vector<int> _link_targets(int channel) const;

    Bytes memory_;
    std::array<Bytes, N_USER_SLOTS + 1> slots_;
    Aside aside_;
    bool ready_ = false;
    int recalls_ = 0;
};

// A frame from the unit: 10 02, source 0x01, destination 0x00, LEN, CMD, DATA, 10 03, XOR.
Bytes unit_frame(std::uint8_t cmd, ByteView data = {});

// The factory memory image.
Bytes factory_memory();

}  // namespace d73::sim
