#pragma once
// A serialised answer kept while the value it was made from is unchanged: the pollers of
// the state and the meters share one serialisation per change instead of one per request.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace d73::server {

class AnswerCache {
  public:
    // The text made for `version`, made anew by `make` when the kept one is older. The
    // caller reads the version before `make` reads the value, so a kept text is never
    // older than its version.
    std::shared_ptr<const std::string> get(std::uint64_t version,
                                           const std::function<std::string()>& make);

  private:
    std::mutex mutex_;
    std::shared_ptr<const std::string> text_;  // guarded by mutex_
    std::uint64_t version_ = 0;                // guarded by mutex_
};

}  // namespace d73::server
