/*
 * Edits units of the open show against an image in memory instead of over the network. resolve()
 * turns a name into an offline unit loaded from the show, or into an address to use as usual; the
 * request then runs on that unit's context, and keep() has edited() rebuild the settings and
 * writes them into the show. settings_ is the baseline both directions compare with, so unchanged
 * bytes cause neither a reload nor a write.
 */
#include "server/offline_units.hpp"

#include <algorithm>

#include "common/ipv4.hpp"
#include "prs/fields.hpp"
#include "prs/prs_writer.hpp"
#include "rig/rig.hpp"
#include "server/app.hpp"
#include "server/backups.hpp"
#include "server/rig_routes.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

// The members build on one another in declaration order: the session needs address_, and the
// context needs both.
OfflineUnit::OfflineUnit(const AppContext& base, std::string id, const std::string& name,
                         const std::string& address)
    : id_(std::move(id)),
      address_(std::make_shared<UnitAddress>(address, DSP_PORT, name)),
      dsp_(std::make_unique<DSPConnection>(address_, base.dsp.timing())),
      ctx_(new AppContext{*dsp_, address_, base.resource_dir, base.data_dir, {}}) {
    ctx_->known = base.known;
    ctx_->plans = base.plans;
}

OfflineUnit::~OfflineUnit() = default;

void OfflineUnit::load(const Bytes& settings) {
    std::lock_guard lock(mutex_);
    if (settings == settings_) return;
    StateImage image{};
    // The size test keeps the unsigned subtraction from wrapping; image bytes that a short file
    // does not reach stay zero.
    if (settings.size() > IMAGE_SHIFT)
        std::copy_n(settings.begin() + IMAGE_SHIFT,
                    std::min(image.size(), settings.size() - IMAGE_SHIFT), image.begin());
    dsp_->hold_offline(image);
    settings_ = settings;
}

std::optional<Bytes> OfflineUnit::edited() {
    std::lock_guard lock(mutex_);
    // The whole image, as a backup keeps it: every byte a frame set, none re-encoded.
    const StateImage image = dsp_->raw_state();
    PrsFile prs = PrsFile::from_bytes(backup_bytes(ByteView(settings_.data(), settings_.size()),
                                                   ByteView(image.data(), image.size())));
    if (const auto live = dsp_->live_preset(); live && !live->name.empty())
        prs.set_preset_name(live->name);
    if (prs.buf == settings_) return std::nullopt;
    // Once keep() has stored these bytes, the next load() is handed the same ones, finds them
    // equal and leaves the image alone.
    settings_ = std::move(prs.buf);
    return settings_;
}

OfflineUnits::Target OfflineUnits::resolve(AppContext& base, const std::string& named) {
    const auto open = base.rig ? base.rig->open_show() : std::nullopt;
    if (!open) return {nullptr, named};
    const auto key = canonical_ipv4(named);
    const rig::ShowUnit* unit = rig::find_unit(*open->show, named);
    if (!unit && key)
        for (const auto& u : open->show->units)
            if (u.address && canonical_ipv4(*u.address) == key) unit = &u;
    if (!unit) return {nullptr, named};
    // A unit the program reaches is edited on the unit itself.
    for (const auto& u : rig_units(base))
        if (u.id == unit->id && u.address && u.dsp && u.dsp->connected())
            return {nullptr, *u.address};
    std::shared_ptr<OfflineUnit> out;
    {
        std::lock_guard lock(mutex_);
        auto& held = units_[unit->id];
        if (!held)
            held = std::make_shared<OfflineUnit>(base, unit->id, unit->name,
                                                 unit->address.value_or(""));
        out = held;
    }
    // The map is unlocked by now: load() takes the unit's own lock, so a slow load does not hold
    // up requests for other units.
    out->load(unit->settings);
    return {out, {}};
}

void OfflineUnits::keep(AppContext& base, OfflineUnit& unit) noexcept {
    if (!base.rig) return;
    try {
        const auto settings = unit.edited();
        if (!settings) return;
        base.rig->change([&](const rig::Show& now) {
            // The copy starts from the show as it is now, not as resolve() saw it, so changes made
            // to other units in between survive.
            rig::Show next = now;
            for (auto& u : next.units)
                if (u.id == unit.id()) u.settings = *settings;
            return next;
        });
    } catch (const std::exception&) {
        // The show was closed meanwhile, or no longer holds its settings whole: the edit
        // stays in the unit's image only.
    }
}

}  // namespace d73::server
