#pragma once
// The rig as the program holds it: the open show (its name, its content and whether it has
// changed since it was saved) and the last mute action, so that its undo reverses exactly
// what it changed. Safe from any thread; a show taken from it never changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rig/mute_all.hpp"
#include "rig/show.hpp"

namespace d73::rig {

struct OpenShow {
    std::string name;
    std::shared_ptr<const Show> show;
    bool changed = false;  // since it was last saved or opened
};

class Rig {
  public:
    std::optional<OpenShow> open_show() const;
    void set_open(std::string name, Show show, bool changed);
    void close();
    // The open show changed by `change`, checked whole; ShowError when no show is open or
    // the change is refused, and then nothing changes.
    void change(const std::function<Show(const Show&)>& change);
    // Marks the open show saved under `name`, when it is still `show`.
    void saved(const std::string& name, const std::shared_ptr<const Show>& show);

    // The outputs the last mute action changed; none once undone.
    void set_last_mute(std::vector<ChannelRef> changed);
    std::vector<ChannelRef> take_last_mute();
    std::vector<ChannelRef> last_mute() const;

    // Bumped by every change of the above, for the live feed.
    std::uint64_t version() const;

  private:
    mutable std::mutex mutex_;
    std::optional<OpenShow> open_;
    std::vector<ChannelRef> last_mute_;
    std::uint64_t version_ = 0;
};

}  // namespace d73::rig
