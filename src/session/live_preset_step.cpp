#include "session/session_mirror.hpp"

namespace d73 {

// The live preset: the whole image decoded into the typed preset. An image older than the
// one already decoded keeps the newer one.
void SessionMirror::_live_preset_step(const StateImage& image, std::uint64_t seq) const {
    LivePreset live{decode_preset(image), {}, {}};
    std::lock_guard lock(mutex_);
    if (seq <= live_seq_) return;
    live_seq_ = seq;
    live.name = working_name_;
    live.unread.paths = state_.unread;
    live_preset_ = std::move(live);
}

}  // namespace d73
