#include "server/preset_routes.hpp"

#include <variant>

#include "prs/page_preset.hpp"
#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"
#include "prs/ui_preset.hpp"
#include "prs/unread_record.hpp"
#include "server/fields.hpp"
#include "server/plan_routes.hpp"
#include "server/preset_push.hpp"
#include "server/prs_library.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"
#include "session/unit_event.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

ojson _failed(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

struct Opened {
    std::string name;
    std::filesystem::path path;
    PresetFile preset;
};

// Steps shared by load and push: the named entry, read with the preset reader.
std::variant<Opened, ojson> _open(AppContext& ctx, const nlohmann::json& body) {
    const std::string requested = text_field(body, "file");
    // The directory is searched with the reduced name only, and a name that cannot be reduced gets
    // the same answer as a missing file.
    const auto name = reduce_name(requested);
    if (!name) return _failed("file not found");
    const auto path = existing_entry(ctx.data_dir, *name);
    if (!path) return _failed("file not found");
    try {
        return Opened{*name, *path, read_preset(*path)};
    } catch (const std::exception& e) {
        return _failed(e.what());
    }
}

}  // namespace

ojson api_prs_list(AppContext& ctx, const nlohmann::json&) {
    ojson list = ojson::array();
    for (auto& name : list_prs(ctx.data_dir)) list.push_back(std::move(name));
    return list;
}

ojson api_prs_load(AppContext& ctx, const nlohmann::json& body) {
    auto opened = _open(ctx, body);
    if (auto* failure = std::get_if<ojson>(&opened)) return *failure;
    auto& file = std::get<Opened>(opened);
    // Set only after the file was read, so a failed load keeps the earlier template. A push leaves
    // the template alone.
    ctx.dsp.set_prs_template(file.path);
    return {{"ok", true},
            {"file", file.name},
            {"preset", ui_preset(file.preset.preset, file.preset.preset_name)}};
}

ojson api_prs_push(AppContext& ctx, const nlohmann::json& body) {
    // The second call sends the plan the first one showed, at most once.
    if (const auto* id = find(body, "plan")) return apply_sent(ctx, *id, "file");
    auto opened = _open(ctx, body);
    if (auto* failure = std::get_if<ojson>(&opened)) return *failure;
    const auto& file = std::get<Opened>(opened);
    // A file saved from a partial read holds values that are no unit's: never sent.
    ojson planned =
        plan_to_send(ctx, "file " + file.name, file.preset.preset, file_known(file.path), false, {},
                     truth_field(body, "mute_first", false));
    // One call pushes, as callers of this route have always relied on; a preview answers the
    // plan alone, to be sent by a second call naming it.
    if (truth_field(body, "preview", false) || !planned.value("ok", false)) return planned;
    return apply_sent(ctx, planned["plan"]["id"], "file");
}

ojson api_prs_save(AppContext& ctx, const nlohmann::json& body) {
    const std::string requested = text_field(body, "file");
    const auto reduced = reduce_name(requested);
    if (!reduced) return _failed("invalid file name");
    const std::string name = with_prs_suffix(*reduced);

    std::filesystem::path template_path = ctx.dsp.prs_template();
    if (template_path.empty()) {
        template_path = ctx.data_dir / SEED_TEMPLATE;
        std::error_code ec;
        // A seed in the data directory goes before the one in the resources. The error code
        // overload makes a failed lookup count as absent instead of throwing.
        if (!std::filesystem::exists(template_path, ec))
            template_path = ctx.resource_dir / SEED_TEMPLATE;
    }
    std::error_code ec;
    if (!std::filesystem::exists(template_path, ec)) return _failed(NO_TEMPLATE_MESSAGE);

    try {
        PrsFile prs(template_path);
        const nlohmann::json* state = find(body, "state");
        // Thrown inside the try, so a missing state is answered as ok false and does not leave the
        // handler as an exception.
        if (!state) throw RouteError("missing field 'state'");
        ui_to_prs(prs, *state);
        // The saved file does not become the session's template; only a load sets that here.
        prs.save(ctx.data_dir / name);
    } catch (const std::exception& e) {
        return _failed(e.what());
    }
    return {{"ok", true}, {"file", name}};
}

}  // namespace d73::server
