/*
 * Turns event sources and kinds into text and back, and keeps, for each thread, the source its
 * changes are credited to. Both directions search the same two tables, so a name written out reads
 * back as the same value. The scopes form a stack without a container: each holds the source it
 * displaced.
 */
#include "session/unit_event.hpp"

#include <array>
#include <utility>

namespace d73 {
namespace {

thread_local std::optional<ChangeSource> t_source;

// The size must match the rows: a larger one would leave value-initialised rows at the end, and an
// empty name would then be found as the first enumerator.
constexpr std::array<std::pair<Source, std::string_view>, 11> SOURCE_NAMES{{
    {Source::api, "api"},
    {Source::page, "page"},
    {Source::undo, "undo"},
    {Source::osc, "osc"},
    {Source::push, "push"},
    {Source::restore, "restore"},
    {Source::resend, "resend"},
    {Source::scene, "scene"},
    {Source::plan, "plan"},
    {Source::program, "program"},
    {Source::unit, "unit"},
}};

constexpr std::array<std::pair<EventKind, std::string_view>, 11> KIND_NAMES{{
    {EventKind::change, "change"},
    {EventKind::connected, "connected"},
    {EventKind::lost, "lost"},
    {EventKind::not_answering, "not_answering"},
    {EventKind::unread, "unread"},
    {EventKind::limiter_on, "limiter_on"},
    {EventKind::limiter_off, "limiter_off"},
    {EventKind::generator_on, "generator_on"},
    {EventKind::generator_off, "generator_off"},
    {EventKind::program_start, "program_start"},
    {EventKind::program_stop, "program_stop"},
}};

template <class T, std::size_t N>
std::string_view _name(const std::array<std::pair<T, std::string_view>, N>& table, T value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return "?";
}

// Names match exactly, case included; the "?" that _name gives for a value without a row leads
// back to nullopt.
template <class T, std::size_t N>
std::optional<T> _named(const std::array<std::pair<T, std::string_view>, N>& table,
                        std::string_view name) {
    for (const auto& [v, n] : table)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace

std::string_view source_name(Source source) {
    return _name(SOURCE_NAMES, source);
}
std::optional<Source> source_named(std::string_view name) {
    return _named(SOURCE_NAMES, name);
}
std::string_view kind_name(EventKind kind) {
    return _name(KIND_NAMES, kind);
}
std::optional<EventKind> kind_named(std::string_view name) {
    return _named(KIND_NAMES, name);
}

// The old source is moved out before the new one goes in. Scopes must therefore end in reverse
// order, on the thread that opened them, or a wrong source is put back.
SourceScope::SourceScope(ChangeSource source) : outer_(std::move(t_source)) {
    t_source = std::move(source);
}

SourceScope::~SourceScope() {
    t_source = std::move(outer_);
}

ChangeSource current_source() {
    return t_source ? *t_source : ChangeSource{};
}

}  // namespace d73
