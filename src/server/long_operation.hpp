#pragma once
// The long operations running on one unit (a push, a restore, a recall), so that changing
// that unit's address or removing it can ask first instead of cutting one short unasked.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace d73::server {

class LongOperations {
  public:
    // Held for as long as the operation runs; `what` names it ("push", "restore", "recall").
    class Scope {
      public:
        Scope(LongOperations& ops, std::string what);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        LongOperations& ops_;
        std::string what_;
    };

    // The first of those running, none when none runs.
    std::optional<std::string> running() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> running_;  // guarded by mutex_
};

// "A push to Unit 1 (10.0.1.101) is running: stop it and change the address?": the question
// an address change or a removal asks while `what` runs. `change` is what the user asked:
// "change the address" or "remove the unit".
std::string running_question(const std::string& what, const std::string& unit,
                             const std::string& change);

}  // namespace d73::server
