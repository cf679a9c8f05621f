#pragma once
// What the program last sent for each parameter: a second image holding the last value each
// control frame gave its bits, which bits were ever sent, the frames themselves (so that a
// value can be sent again exactly) and the differences from the unit still listed. A read of
// the unit is compared with it to find commands that the unit acknowledged but did not take.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/compare.hpp"
#include "session/state_image.hpp"

namespace d73 {

// The bits of the image a control frame sets, found by applying it to the image as it stood
// (for the link groups) and to that image with every other byte inverted. Empty for frames
// the image does not hold. Pure.
StateImage touched_bits(const StateImage& before, ByteView frame);

// Unit values (a) against expected values (b) for every parameter whose sent bits differ;
// `sent` marks the bits to compare. Pure.
std::vector<Difference> expected_differences(const StateImage& unit, const StateImage& expected,
                                             const StateImage& sent);

class ExpectedValues {
  public:
    // A frame that went out; `before` is the session's image just before it was applied.
    // Returns the state blocks whose bits it set. Frames that replace the whole memory
    // (a recall) forget everything expected.
    std::set<int> record(ByteView frame, const StateImage& before);
    // A new connection: the unit may hold anything, nothing is expected of it.
    void clear();

    struct Snapshot {
        StateImage values{};
        StateImage sent{};  // bits ever sent
        std::uint64_t seq = 0;
    };
    // Bumped by every recorded frame.
    std::uint64_t seq() const;
    // What is expected, leaving out the bits that frames recorded after `since` set: a read
    // that began before them may not show them yet.
    Snapshot snapshot(std::uint64_t since) const;

    // Differences found by a read, joining those still listed (a newer one of the same
    // parameter, by its path, replaces the older). A listed difference goes when a frame sets its
    // bits again or when it is dismissed.
    void list(const std::vector<Difference>& found);
    std::vector<Difference> listed() const;
    // By the label the list shows or by the parameter's path; all when none is given. The unit's
    // value of a dismissed parameter is accepted: it is compared again only once sent again.
    // Returns how many went.
    std::size_t dismiss(const std::optional<std::string>& what);
    // The last frames that set the bits of the listed differences, in the order they went.
    std::vector<Bytes> frames_for_listed() const;

  private:
    struct Sent {
        Bytes frame;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> bits;  // image offset, bits
        std::uint64_t seq;
    };
    static bool _overlaps(const Sent& s, const Spot& spot);

    mutable std::mutex mutex_;
    StateImage values_{};
    StateImage sent_{};
    std::vector<std::uint64_t> last_touch_ = std::vector<std::uint64_t>(STATE_IMAGE_LEN, 0);
    std::vector<Sent> frames_;  // the last frame for each set of bits, in wire order
    std::vector<Difference> listed_;
    std::uint64_t seq_ = 0;
};

}  // namespace d73
