#pragma once
// The unit's channels and how they are numbered: device index 0-11 on the wire (inputs 0-3,
// outputs 4-11), an index within its kind (0-based), and the 1-based number people see.

#include <cstddef>
#include <optional>
#include <string>

namespace d73 {

inline constexpr int INPUT_COUNT = 4;
inline constexpr int OUTPUT_COUNT = 8;
inline constexpr int CHANNEL_COUNT = INPUT_COUNT + OUTPUT_COUNT;
inline constexpr int INPUT_EQ_BANDS = 8;
inline constexpr int OUTPUT_EQ_BANDS = 9;
// Bytes of a channel name and of a preset name, on the wire and in memory.
inline constexpr std::size_t CHANNEL_NAME_LEN = 8;
inline constexpr std::size_t PRESET_NAME_LEN = 14;

class ChannelId {
  public:
    // Unchecked: callers pass an index they have checked, or a loop counter of its kind.
    static constexpr ChannelId input(int index) { return ChannelId(index); }
    static constexpr ChannelId output(int index) { return ChannelId(INPUT_COUNT + index); }
    // None outside 0-11.
    static constexpr std::optional<ChannelId> from_device(long long device) {
        if (device < 0 || device >= CHANNEL_COUNT) return std::nullopt;
        return ChannelId(static_cast<int>(device));
    }

    constexpr int device() const { return device_; }
    constexpr bool is_input() const { return device_ < INPUT_COUNT; }
    constexpr bool is_output() const { return !is_input(); }
    // 0-based within its kind: inputs 0-3, outputs 0-7.
    constexpr int index() const { return is_input() ? device_ : device_ - INPUT_COUNT; }
    // 1-based, as the unit's labels count.
    constexpr int number() const { return index() + 1; }
    constexpr int eq_bands() const { return is_input() ? INPUT_EQ_BANDS : OUTPUT_EQ_BANDS; }
    // "Input 3", "Output 1": how logs and comparisons name it.
    std::string label() const {
        return (is_input() ? "Input " : "Output ") + std::to_string(number());
    }
    // "In 3", "Out 1": how the page and every message to its user count channels.
    std::string page_label() const {
        return (is_input() ? "In " : "Out ") + std::to_string(number());
    }
    // "IN 3", "OUT 1": the name a channel has until the unit gives its own.
    std::string default_name() const {
        return (is_input() ? "IN " : "OUT ") + std::to_string(number());
    }

    constexpr bool operator==(const ChannelId&) const = default;

  private:
    constexpr explicit ChannelId(int device) : device_(device) {}
    int device_;
};

// The link mask of a channel linked to no other: its own bit, by its index within its kind.
constexpr long long unlinked_mask(int index) {
    return 1LL << index;
}

// "In 4" for device channel 3, "Out 1" for 4; "channel 12" outside 0-11.
inline std::string page_label_of(long long device) {
    const auto id = ChannelId::from_device(device);
    return id ? id->page_label() : "channel " + std::to_string(device);
}

}  // namespace d73
