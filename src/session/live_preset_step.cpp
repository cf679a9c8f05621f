#include "session/session_mirror.hpp"

namespace d73 {

// The live preset: the whole image decoded into the typed preset, with the working preset's
// name and the places no read has brought.
const LivePreset& SessionMirror::live_locked() const {
    if (live_seq_ != image_seq_) {
        live_preset_ = LivePreset{decode_preset(image_), working_name_, Unread{state_.unread}};
        live_seq_ = image_seq_;
    }
    return *live_preset_;
}

}  // namespace d73
