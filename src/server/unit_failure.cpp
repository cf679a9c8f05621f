#include "server/unit_failure.hpp"

#include "session/connection_watch.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

std::string unit_failure(const AppContext& ctx) {
    const std::string label = ctx.address->label();
    const ConnectionStatus status = ctx.dsp.connection_status();
    if (!ctx.dsp.connected())
        return label + " is not connected (" + phase_words(status.phase) + ")";
    // Connected and still refused: a new handshake holds commands back, or the send failed.
    const std::string cause = status.phase == LinkPhase::connecting
                                  ? "the connection is being set up again"
                                  : (status.error.empty() ? "the send failed" : status.error);
    return label + " did not take the command: " + cause;
}

nlohmann::ordered_json failed_answer(const AppContext& ctx, nlohmann::ordered_json answer) {
    if (!answer.is_object()) answer = nlohmann::ordered_json::object();
    nlohmann::ordered_json out = {{"ok", false}, {"error", unit_failure(ctx)}};
    for (auto it = answer.begin(); it != answer.end(); ++it)
        if (it.key() != "ok" && it.key() != "error") out[it.key()] = it.value();
    return out;
}

nlohmann::ordered_json sent_answer(const AppContext& ctx, bool ok) {
    return ok ? nlohmann::ordered_json{{"ok", true}} : failed_answer(ctx);
}

}  // namespace d73::server
