/*
 * Keeps plans from the moment they are made until they have been applied, and lets an apply take
 * each one under a single mutex. A plan enters through add, is taken by begin_apply, has its
 * progress counted by note_sent and leaves through finish_apply or refuse_stale. Lookups by id and
 * the applied list hand out copies, so readers do not hold the lock while they look.
 */
#include "plan/plan_book.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

namespace d73::plan {
namespace {

// Unguessable enough that a stale page cannot apply another session's plan by counting.
std::string _fresh_id() {
    // The engine is shared by every call and is not thread-safe by itself, hence its own lock.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    const auto n = random();
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string id;
    // Takes the low 48 bits, four at a time from the lowest: an n ending in 0x1a2b gives an id
    // starting "b2a1".
    for (int k = 0; k < 12; ++k) id += DIGITS[(n >> (4 * k)) & 0xF];
    return id;
}

}  // namespace

std::string outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::applied:
            return "applied";
        case Outcome::not_taken:
            return "not taken";
        case Outcome::not_reachable:
            break;
    }
    return "not reachable";
}

std::string utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // gmtime_r fills the caller's tm, where gmtime would share one static buffer between threads.
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::shared_ptr<const Plan> PlanBook::add(std::string source, std::vector<UnitPlan> units) {
    auto plan = std::make_shared<Plan>();
    plan->source = std::move(source);
    plan->made = utc_now();
    plan->units = std::move(units);
    std::lock_guard lock(mutex_);
    // The plan is not in made_ yet, so it cannot collide with itself; an id held in either list is
    // drawn again.
    do plan->id = _fresh_id();
    while (find_locked(plan->id));
    made_.push_back(plan);
    if (made_.size() > KEPT_MADE) {
        // Never one under way: its apply would find it gone.
        const auto old = std::find_if(made_.begin(), made_.end(), [](const auto& p) {
            return p->state != PlanState::applying;
        });
        // One plan in, at most one out: with the two oldest under way, the third is dropped.
        if (old != made_.end()) made_.erase(old);
    }
    return plan;
}

// The caller must hold mutex_. Locking here would deadlock, as a std::mutex cannot be taken twice
// by one thread.
std::shared_ptr<Plan> PlanBook::find_locked(const std::string& id) const {
    for (const auto* list : {&made_, &applied_})
        for (const auto& p : *list)
            if (p->id == id) return p;
    return nullptr;
}

std::shared_ptr<const Plan> PlanBook::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto plan = find_locked(id);
    // A copy, so that a reader never sees an apply's outcomes half written.
    return plan ? std::make_shared<const Plan>(*plan) : nullptr;
}

// An empty optional means success. State is checked and changed under one lock, so of two callers
// racing for a plan only one gets it and the other is told why not.
std::optional<std::string> PlanBook::begin_apply(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto plan = find_locked(id);
    if (!plan) return "no such plan: " + id;
    switch (plan->state) {
        case PlanState::made:
            plan->state = PlanState::applying;
            // One counter per unit, from zero; note_sent checks its index against this size.
            plan->sent.assign(plan->units.size(), 0);
            return std::nullopt;
        case PlanState::applying:
            return "the plan is being applied";
        case PlanState::applied:
            return "the plan was applied already";
        case PlanState::stale:
            break;
    }
    return "the plan is stale: make it again";
}

void PlanBook::finish_apply(const std::string& id, std::vector<UnitOutcome> outcomes) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(made_.begin(), made_.end(), [&](const auto& p) { return p->id == id; });
    // An id no longer among the plans not applied is ignored, so a second finish changes nothing.
    if (it == made_.end()) return;
    // Copies the pointer before the erase, which drops the deque's own reference.
    const auto plan = *it;
    made_.erase(it);
    plan->state = PlanState::applied;
    plan->applied = utc_now();
    plan->outcomes = std::move(outcomes);
    applied_.push_front(plan);
    if (applied_.size() > KEPT_APPLIED) applied_.pop_back();
}

void PlanBook::note_sent(const std::string& id, std::size_t unit, long long sent) {
    std::lock_guard lock(mutex_);
    const auto plan = find_locked(id);
    // A count that arrives after the apply ended, or for a unit the plan lacks, is dropped.
    if (plan && plan->state == PlanState::applying && unit < plan->sent.size())
        plan->sent[unit] = sent;
}

void PlanBook::refuse_stale(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (const auto plan = find_locked(id)) plan->state = PlanState::stale;
}

std::vector<std::shared_ptr<const Plan>> PlanBook::applied() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<const Plan>> list;
    for (const auto& p : applied_) list.push_back(std::make_shared<const Plan>(*p));
    return list;
}

}  // namespace d73::plan
