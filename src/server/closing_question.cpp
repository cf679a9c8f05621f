/*
 * Looks through the stored knowledge of every unit for a playing generator and for pending edits,
 * and words the result as one question. The same walk over the units serves to switch the
 * generators off. There the stored source is set to 0 only after the unit has taken the command,
 * so a failed unit still counts as playing.
 */
#include "server/closing_question.hpp"

#include <vector>

#include "known/known_store.hpp"
#include "protocol/vocab.hpp"
#include "server/unit_failure.hpp"
#include "server/unit_registry.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {
namespace {

using ojson = nlohmann::ordered_json;

// The page keeps the generator as it set it under set-here/gen: {source, freq_idx}.
constexpr const char* SET_HERE = "set-here";

// Every unit's context, the first one first.
std::vector<AppContext*> _contexts(AppContext& ctx, std::vector<std::shared_ptr<Unit>>& hold) {
    // The pointers do not own their units. The shared pointers put in hold keep them alive, so the
    // caller must keep hold for as long as it uses the result. Without a registry, ctx is the only
    // entry.
    std::vector<AppContext*> out{&ctx};
    if (ctx.units) hold = ctx.units->units();
    for (const auto& unit : hold) out.push_back(&unit->context());
    return out;
}

// The source playing from here, 0 when none.
long long _generator(const ojson& known) {
    const auto here = known.find(SET_HERE);
    // Each level is checked before going deeper, so a missing or misshapen record reads as no
    // generator instead of throwing.
    if (here == known.end() || !here->is_object()) return 0;
    const auto gen = here->find("gen");
    if (gen == here->end() || !gen->is_object()) return 0;
    const auto source = gen->find("source");
    return source != gen->end() && source->is_number_integer() ? source->get<long long>() : 0;
}

std::size_t _pending(const ojson& known) {
    // A missing section, or one that is not a list, counts as no pending edits.
    const auto pending = known.find("pending");
    return pending != known.end() && pending->is_array() ? pending->size() : 0;
}

}  // namespace

std::optional<ClosingQuestion> closing_question(AppContext& ctx) {
    std::vector<std::shared_ptr<Unit>> hold;
    ClosingQuestion question;
    std::string pending_text;
    for (AppContext* unit : _contexts(ctx, hold)) {
        const auto known = ctx.known->read(unit->address->host()).sections;
        const std::string label = unit->address->label();
        if (const long long source = _generator(known); source != 0) {
            // A number without a name in the list, negative ones included, is shown as it is, such
            // as "source 99".
            const std::string name =
                source > 0 && source < static_cast<long long>(GEN_SOURCE_NAMES.size())
                    ? GEN_SOURCE_NAMES[static_cast<std::size_t>(source)]
                    : "source " + std::to_string(source);
            question.text += (question.text.empty() ? "" : " ") +
                             std::string("The generator is on (") + name + ") on " + label + ".";
            question.generator_on = true;
        }
        // Collected apart, so that the generator sentences of all units come before the pending
        // ones.
        if (const std::size_t n = _pending(known); n != 0)
            pending_text += " " + std::to_string(n) + (n == 1 ? " edit is" : " edits are") +
                            " pending for " + label + ": kept for the next start, not on the unit.";
    }
    question.text += pending_text;
    if (question.text.empty()) return std::nullopt;
    // Each pending sentence starts with a space, which is left at the front when no generator
    // sentence precedes it.
    if (question.text.front() == ' ') question.text.erase(0, 1);
    return question;
}

std::string switch_generators_off(AppContext& ctx) {
    std::vector<std::shared_ptr<Unit>> hold;
    std::string failures;
    for (AppContext* unit : _contexts(ctx, hold)) {
        const std::string host = unit->address->host();
        auto known = ctx.known->read(host).sections;
        if (_generator(known) == 0) continue;
        // One unit's failure is noted and the loop goes on, so the remaining units are still
        // tried.
        if (!unit->dsp.set_generator(0)) {
            failures += (failures.empty() ? "" : " ") + unit_failure(*unit) + ".";
            continue;
        }
        // The whole section is copied and written back, so its other members, such as the
        // frequency index, survive. A source other than 0 has already shown that "gen" exists and
        // is an object.
        ojson here = known[SET_HERE];
        here["gen"]["source"] = 0;
        ctx.known->set(host, SET_HERE, std::move(here));
    }
    return failures;
}

}  // namespace d73::server
