#include "common/log.hpp"
#include "prs/live_preset.hpp"
#include "prs/ui_preset.hpp"
#include "session/session_mirror.hpp"

namespace d73 {

// The live preset: the whole image decoded into the page's preset shape. A failed decode
// keeps the previous one, and so does an image older than the one already decoded.
void SessionMirror::_live_preset_step(const StateImage& image, std::uint64_t seq) const {
    nlohmann::ordered_json preset;
    bool decoded = true;
    try {
        preset = prs_to_ui(decode_dump_to_state(image));
    } catch (const std::exception& e) {
        log::warning(std::string("live-state decode failed: ") + e.what());
        decoded = false;
    }
    std::lock_guard lock(mutex_);
    if (seq <= live_seq_) return;
    live_seq_ = seq;  // a failed image is not tried again
    if (decoded) {
        // The unit keeps its working preset's name outside the image: it is the name sent last.
        preset["preset_name"] = working_name_;
        live_preset_ = std::move(preset);
    }
}

}  // namespace d73
