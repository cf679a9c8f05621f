/*
 * Guards the open show and the last mute list with one mutex and raises the version whenever
 * either is set. The show is held as a shared const object: an edit puts a new object in its
 * place, and copies handed out earlier keep the old one alive and unaltered.
 */
#include "rig/rig.hpp"

#include <utility>

namespace d73::rig {

std::optional<OpenShow> Rig::open_show() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void Rig::set_open(std::string name, Show show, bool changed) {
    auto held = std::make_shared<const Show>(std::move(show));
    std::lock_guard lock(mutex_);
    open_ = OpenShow{std::move(name), std::move(held), changed};
    last_mute_.clear();
    ++version_;
}

void Rig::close() {
    std::lock_guard lock(mutex_);
    open_.reset();
    last_mute_.clear();
    ++version_;
}

void Rig::change(const std::function<Show(const Show&)>& change) {
    // One change at a time, so no change is lost to another made from the same show.
    std::lock_guard lock(mutex_);
    if (!open_) throw ShowError("no show is open");
    // The callback runs with the mutex held, so it must not call into this Rig, which would lock
    // it twice. A throw here or in check_show leaves the old show, flag and version in place.
    Show next = change(*open_->show);
    check_show(next);
    open_->show = std::make_shared<const Show>(std::move(next));
    open_->changed = true;
    ++version_;
}

void Rig::saved(const std::string& name, const std::shared_ptr<const Show>& show) {
    std::lock_guard lock(mutex_);
    // Compares the pointer, not the content: an edit made while the file was being written put a
    // new object here, and it must stay marked as changed.
    if (!open_ || open_->show != show) return;
    open_->name = name;
    open_->changed = false;
    ++version_;
}

void Rig::set_last_mute(std::vector<ChannelRef> changed) {
    std::lock_guard lock(mutex_);
    last_mute_ = std::move(changed);
    ++version_;
}

std::vector<ChannelRef> Rig::take_last_mute() {
    std::lock_guard lock(mutex_);
    ++version_;
    return std::exchange(last_mute_, {});
}

std::vector<ChannelRef> Rig::last_mute() const {
    std::lock_guard lock(mutex_);
    return last_mute_;
}

std::uint64_t Rig::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

}  // namespace d73::rig
