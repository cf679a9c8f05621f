/*
 * Keeps the names of the operations under way in the order they started, behind one mutex: a Scope
 * adds its name when built and removes it when destroyed, also when an exception ends the
 * operation.
 */
#include "server/long_operation.hpp"

#include <algorithm>

namespace d73::server {

LongOperations::Scope::Scope(LongOperations& ops, std::string what)
    : ops_(ops), what_(std::move(what)) {
    std::lock_guard lock(ops_.mutex_);
    ops_.running_.push_back(what_);
}

LongOperations::Scope::~Scope() {
    std::lock_guard lock(ops_.mutex_);
    // Two operations may share a name, so one entry goes, not every match.
    const auto it = std::find(ops_.running_.begin(), ops_.running_.end(), what_);
    if (it != ops_.running_.end()) ops_.running_.erase(it);
}

std::optional<std::string> LongOperations::running() const {
    std::lock_guard lock(mutex_);
    if (running_.empty()) return std::nullopt;
    return running_.front();
}

std::string running_question(const std::string& what, const std::string& unit,
                             const std::string& change) {
    const char* article =
        what.empty() || std::string("aeiou").find(what[0]) == std::string::npos ? "A " : "An ";
    return article + what + " to " + unit + " is running: stop it and " + change + "?";
}

}  // namespace d73::server
