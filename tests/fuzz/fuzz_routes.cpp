// Fuzz entry for the field conversions of the control routes: the first byte picks a
// route, the rest is its JSON body. Each body is refused with an error or becomes a frame
// for the unit; with no unit connected the answer is ok false and the live state stays
// as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "server/app.hpp"
#include "server/live_routes.hpp"
#include "session/dsp_connection.hpp"

namespace {

using Handler = d73::server::ojson (*)(d73::server::AppContext&, const d73::server::json&);

// Every route that sends one command; the paced and the long routes only add waits.
const Handler ROUTES[] = {
    d73::server::api_gain,         d73::server::api_mute,        d73::server::api_phase,
    d73::server::api_delay,        d73::server::api_matrix,      d73::server::api_limiter,
    d73::server::api_matrix_level, d73::server::api_generator,   d73::server::api_io_mode,
    d73::server::api_link,         d73::server::api_eq_bypass,   d73::server::api_name,
    d73::server::api_eq,           d73::server::api_gate,        d73::server::api_comp,
    d73::server::api_hpf,          d73::server::api_lpf,         d73::server::api_preset_recall,
    d73::server::api_preset_store, d73::server::api_preset_name, d73::server::api_aes,
};

struct Session {
    // Never connected: nothing here opens a connection, and the address is not a unit's.
    std::shared_ptr<d73::UnitAddress> address = std::make_shared<d73::UnitAddress>("127.0.0.2", 9);
    d73::DSPConnection dsp{address};
    d73::server::AppContext ctx{dsp,
                                address,
                                std::filesystem::temp_directory_path(),
                                std::filesystem::temp_directory_path(),
                                {}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Session session;
    if (size == 0) return 0;
    const Handler route = ROUTES[data[0] % std::size(ROUTES)];
    const auto body =
        d73::server::json::parse(reinterpret_cast<const char*>(data) + 1,
                                 reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (body.is_discarded()) return 0;
    const auto version = session.dsp.state_version();
    try {
        const auto answer = route(session.ctx, body);
        // Never sent, and the refusal says why.
        if (answer.value("ok", true) || !answer.contains("error")) __builtin_trap();
    } catch (const std::exception&) {
        // Refused: a field its conversion does not take, or a value without a frame.
    }
    if (session.dsp.state_version() != version) __builtin_trap();
    return 0;
}
