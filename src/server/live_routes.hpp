#pragma once
// Handlers of the live-control routes: convert the fields, call the session, answer.
// Field and command failures throw; the application turns them into a 500.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/app.hpp"

namespace d73::server {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

std::string index(AppContext& ctx);   // the page, read anew each time
// The text of every JSON answer: compact, invalid UTF-8 replaced.
std::string json_text(const ojson& answer);
// The answers of get_state, get_meters and get_livestate as text, made once per change.
std::shared_ptr<const std::string> state_text(AppContext& ctx);
std::shared_ptr<const std::string> meters_text(AppContext& ctx);
std::shared_ptr<const std::string> livestate_text(AppContext& ctx);
ojson get_state(AppContext& ctx, const json& body);
ojson get_livestate(AppContext& ctx, const json& body);
ojson get_meters(AppContext& ctx, const json& body);
ojson api_gain(AppContext& ctx, const json& body);
ojson api_mute(AppContext& ctx, const json& body);
ojson api_phase(AppContext& ctx, const json& body);
ojson api_delay(AppContext& ctx, const json& body);
ojson api_matrix(AppContext& ctx, const json& body);
ojson api_limiter(AppContext& ctx, const json& body);
ojson api_matrix_level(AppContext& ctx, const json& body);
ojson api_generator(AppContext& ctx, const json& body);
ojson api_io_mode(AppContext& ctx, const json& body);
ojson api_link(AppContext& ctx, const json& body);
ojson api_eq_bypass(AppContext& ctx, const json& body);
ojson api_name(AppContext& ctx, const json& body);
ojson api_eq(AppContext& ctx, const json& body);
ojson api_eq_all(AppContext& ctx, const json& body);

// One band of a set_eq call, converted.
struct EqArgs {
    long long band;
    double gain, freq, q;
    long long type;
    bool bypass;
};
// The paced series of EQ-all, for any commands: send_at(i) sends command i and answers
// whether it went out. Answers how many went out.
long long send_paced(AppContext& ctx, std::size_t count, const std::function<bool(std::size_t)>& send_at);
// The paced series of EQ-all: the receive loop quiet throughout, a pause before the first
// band and after each. band_at(i) gives band i just before it goes out; when it throws,
// the bands before it have gone. Answers how many set_eq calls went out.
long long send_eq_paced(AppContext& ctx, long long channel, std::size_t count,
                        const std::function<EqArgs(std::size_t)>& band_at);
ojson api_gate(AppContext& ctx, const json& body);
ojson api_comp(AppContext& ctx, const json& body);
ojson api_hpf(AppContext& ctx, const json& body);
ojson api_lpf(AppContext& ctx, const json& body);
ojson api_preset_recall(AppContext& ctx, const json& body);
ojson api_preset_store(AppContext& ctx, const json& body);
ojson api_preset_name(AppContext& ctx, const json& body);
ojson api_aes(AppContext& ctx, const json& body);
ojson api_connect(AppContext& ctx, const json& body);
ojson api_refresh(AppContext& ctx, const json& body);

}  // namespace d73::server
