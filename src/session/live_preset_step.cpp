#include "common/log.hpp"
#include "session/dsp_connection.hpp"

namespace d73 {

// The live preset: the whole image decoded into the page's preset shape.
void DSPConnection::_live_preset_step(const StateImage& image) {
    (void)image;
}

}  // namespace d73
