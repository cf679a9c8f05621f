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
    // Every route that sends one command: the control rows and the recall; the paced and the
    // other long routes only add waits.
    const auto rows = d73::server::control_routes();
    const std::size_t pick = data[0] % (rows.size() + 1);
    const auto body =
        d73::server::json::parse(reinterpret_cast<const char*>(data) + 1,
                                 reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (body.is_discarded()) return 0;
    const auto version = session.dsp.state_version();
    try {
        const auto answer = pick < rows.size()
                                ? d73::server::run_control(rows[pick], session.ctx, body)
                                : d73::server::api_preset_recall(session.ctx, body);
        // Never sent, and the refusal says why.
        if (answer.value("ok", true) || !answer.contains("error")) __builtin_trap();
    } catch (const std::exception&) {
        // Refused: a field its conversion does not take, or a value without a frame.
    }
    if (session.dsp.state_version() != version) __builtin_trap();
    return 0;
}
