/*
 * Answers queries on the stored history as a JSON page or as one CSV text. Both routes build the
 * same history::Filter, with refused fields turned into BadRequest, and go from newest to oldest
 * by setting before_id to the last row's id. The JSON route leaves that step to the caller through
 * "next"; the CSV route loops until no rows are left, then reverses them. Without a history both
 * still answer, with no rows.
 */
#include "server/history_routes.hpp"

#include <algorithm>

#include "common/csv.hpp"
#include "history/history.hpp"
#include "server/fields.hpp"
#include "server/live_routes.hpp"
#include "server/route_members.hpp"

namespace d73::server {
namespace {

constexpr std::size_t PAGE_DEFAULT = 200;
constexpr std::size_t PAGE_MOST = 1000;
// Rows fetched per query, not a cap on the file.
constexpr std::size_t CSV_CHUNK = 10000;

std::optional<std::string> _text(const json& query, const char* key) {
    const json* value = find(query, key);
    if (!value) return std::nullopt;
    std::string text = to_text(*value, key);
    // An empty parameter, as in "?unit=", counts as absent and sets no filter.
    if (text.empty()) return std::nullopt;
    return text;
}

history::Filter _filter_of(const json& query) {
    // Read in this order, so the first field refused is the one named.
    static const Members span = {{"since", As::integer_or_none}, {"until", As::integer_or_none}};
    static const Members page = {{"before", As::integer_or_none},
                                 {"limit", As::integer, static_cast<double>(PAGE_DEFAULT)}};
    history::Filter f;
    const Args times = convert(query, span);
    if (const auto since = times.maybe_integer("since")) f.since_ms = *since;
    if (const auto until = times.maybe_integer("until")) f.until_ms = *until;
    f.unit = _text(query, "unit");
    f.source = _text(query, "source");
    f.kind = _text(query, "kind");
    // A misspelt name gives an error instead of an empty list.
    if (f.source && !source_named(*f.source))
        throw BadRequest("field 'source': no source " + *f.source);
    if (f.kind && !kind_named(*f.kind)) throw BadRequest("field 'kind': no kind " + *f.kind);
    const Args paging = convert(query, page);
    if (const auto before = paging.maybe_integer("before")) f.before_id = *before;
    const long long limit = paging.integer("limit");
    // Checked while still signed: cast first, -1 would become a huge count.
    if (limit < 1 || limit > static_cast<long long>(PAGE_MOST))
        throw BadRequest("field 'limit': not within 1-1000");
    f.limit = static_cast<std::size_t>(limit);
    return f;
}

// A filter the history cannot take is the asker's mistake.
history::Filter _filter(const json& query) {
    try {
        return _filter_of(query);
    } catch (const BadRequest&) {
        // BadRequest is itself a RouteError, so it has to be caught first to pass unchanged.
        throw;
    } catch (const RouteError& e) {
        throw BadRequest(e.what());
    }
}

ojson _status(const AppContext& ctx) {
    if (!ctx.history) return {{"running", false}, {"error", "this program keeps no history"}};
    const auto status = ctx.history->status();
    return {{"running", status.running},
            {"error", status.running ? ojson(nullptr) : ojson(status.error)}};
}

// A stored value: JSON text, or nothing.
ojson _value(const std::string& text) {
    if (text.empty()) return nullptr;
    // Parsing without exceptions: -3.5 becomes a number, while text that is not JSON is marked
    // discarded and returned as a plain string.
    ojson value = ojson::parse(text, nullptr, false);
    return value.is_discarded() ? ojson(text) : value;
}

// A value as a CSV cell shows it: text without its quotes.
std::string _plain(const std::string& text) {
    const ojson value = _value(text);
    if (value.is_null()) return "";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

ojson api_events(AppContext& ctx, const json& query) {
    history::Filter filter = _filter(query);
    ojson answer = {{"ok", true}, {"history", _status(ctx)}};
    ojson events = ojson::array();
    ojson next = nullptr;
    if (ctx.history) {
        const std::size_t limit = filter.limit;
        filter.limit = limit + 1;  // one more tells whether a next page exists
        std::vector<history::Row> rows;
        try {
            rows = ctx.history->query(filter);
        } catch (const history::StoreError& e) {
            // A failed query still gives a full answer: ok is false, events stays empty and next
            // null.
            answer["ok"] = false;
            answer["error"] = e.what();
        }
        if (rows.size() > limit) {
            // With limit 200 and 201 rows found, the extra row is dropped and next is the 200th
            // row's id, which the following page passes as before. With exactly 200 found, next
            // stays null.
            rows.resize(limit);
            next = rows.back().id;
        }
        for (const auto& r : rows) {
            events.push_back({{"id", r.id},
                              {"time", history::utc_text(r.time_ms)},
                              {"time_ms", r.time_ms},
                              {"unit", r.unit},
                              {"source", r.source},
                              {"detail", r.detail},
                              {"kind", r.kind},
                              {"path", r.path},
                              {"what", r.what},
                              {"from", _value(r.from)},
                              {"to", _value(r.to)},
                              {"units", r.units}});
        }
    }
    answer["events"] = std::move(events);
    answer["next"] = next;
    return answer;
}

std::string api_events_csv(AppContext& ctx, const json& query) {
    history::Filter filter = _filter(query);
    std::vector<history::Row> all;
    if (ctx.history) {
        // Replaces the query's limit, which was still checked; its before remains the starting
        // point.
        filter.limit = CSV_CHUNK;
        for (;;) {
            // A StoreError is not caught here, so no partial CSV is returned.
            auto rows = ctx.history->query(filter);
            if (rows.empty()) break;
            filter.before_id = rows.back().id;
            // A short chunk is the last and saves a query. With 20000 rows both chunks are full,
            // and the third query comes back empty and ends the loop.
            const bool last = rows.size() < CSV_CHUNK;
            all.insert(all.end(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
            if (last) break;
        }
    }
    std::reverse(all.begin(), all.end());
    // The column names must keep the order of the cells listed below.
    std::string csv = "time,unit,source,detail,kind,path,what,from,to,units\r\n";
    for (const auto& r : all) {
        for (const std::string& cell :
             {history::utc_text(r.time_ms), r.unit, r.source, r.detail, r.kind, r.path, r.what,
              _plain(r.from), _plain(r.to), r.units}) {
            csv += csv_field(cell);
            csv += ',';
        }
        // Each cell added a comma, so the row's last one is overwritten: "a,b," ends as "a,b" with
        // CR and LF.
        csv.back() = '\r';
        csv += '\n';
    }
    return csv;
}

}  // namespace d73::server
