#pragma once
// The plans made and not yet applied, and the last ones applied with the baselines an undo
// goes back to. A plan is applied at most once. Safe from any thread.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plan/plan.hpp"

namespace d73::plan {

enum class Outcome { applied, not_taken, not_reachable };
std::string outcome_name(Outcome outcome);  // "applied", "not taken", "not reachable"

// How one unit came out of an apply.
struct UnitOutcome {
    std::string unit;
    Outcome outcome = Outcome::not_reachable;
    std::string error;                  // why it was not reachable
    std::vector<Difference> not_taken;  // what it holds (a) against what was sent (b)
    nlohmann::ordered_json sent;        // the commands sent, by kind
    nlohmann::ordered_json skipped;     // the places a whole send left out, as a push lists them
};

enum class PlanState { made, applying, applied, stale };

struct Plan {
    std::string id;
    std::string source;  // "file x.prs", "backup NAME", "undo ID"
    std::string made;    // UTC, "2027-01-05T02:50:07Z"
    std::vector<UnitPlan> units;
    PlanState state = PlanState::made;
    std::string applied;  // when, once applied
    std::vector<UnitOutcome> outcomes;
    // While it is applied: the commands each unit was sent so far, in the order of units.
    std::vector<long long> sent;
};

class PlanBook {
  public:
    static constexpr std::size_t KEPT_APPLIED = 20;
    static constexpr std::size_t KEPT_MADE = 50;

    // Keeps a new plan under a fresh id; the oldest of the plans not applied goes beyond
    // KEPT_MADE of them.
    std::shared_ptr<const Plan> add(std::string source, std::vector<UnitPlan> units);
    std::shared_ptr<const Plan> find(const std::string& id) const;

    // Takes the plan for applying: none, or why it cannot be ("no such plan: ID", "the plan
    // was applied already", ...).
    std::optional<std::string> begin_apply(const std::string& id);
    // The end of an apply begun: applied with its outcomes, or refused as stale (it stays
    // refused: a new plan is made from what the unit holds now).
    void finish_apply(const std::string& id, std::vector<UnitOutcome> outcomes);
    void refuse_stale(const std::string& id);
    // How far a plan being applied is on one of its units: `sent` commands so far.
    void note_sent(const std::string& id, std::size_t unit, long long sent);

    // The last KEPT_APPLIED plans applied, the latest first.
    std::vector<std::shared_ptr<const Plan>> applied() const;

  private:
    std::shared_ptr<Plan> find_locked(const std::string& id) const;

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Plan>> made_;     // not applied, oldest first
    std::deque<std::shared_ptr<Plan>> applied_;  // latest first
};

// The time now in UTC, as plans name it.
std::string utc_now();

}  // namespace d73::plan
