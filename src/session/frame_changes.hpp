#pragma once
// What one control frame changed, parameter by parameter, in the page's words and as a path
// ("in/1/eq/3/gain"), with the values before and after. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/compare.hpp"
#include "prs/preset.hpp"
#include "session/state_image.hpp"

namespace d73 {

struct ParamChange {
    std::string path;  // channels and bands counted from 1
    std::string what;  // "Input 1 (Vox): Gain"
    Shown from;
    Shown to;
    std::string unit;  // "dB", "Hz", "ms" or none
};

// The parameters the frame changes in the image `before`, as the mirror applies it; none for
// a frame the image does not hold or one that sets what was already there.
std::vector<ParamChange> changes_of(const StateImage& before, ByteView frame);

// changes_of for a run of frames, each sent onto the image the one before it left: the
// image after a frame is decoded once and serves as the next frame's before.
class ChangeReader {
  public:
    std::vector<ParamChange> read(const StateImage& before, ByteView frame);

  private:
    std::optional<StateImage> last_;  // the image after the last frame read
    Preset last_preset_;
};

}  // namespace d73
