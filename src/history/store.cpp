#include "history/store.hpp"

#include <memory>

#include <sqlite3.h>

namespace d73::history {
namespace {

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

std::string _error(sqlite3* db, const std::string& doing) {
    return doing + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

Statement _prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw StoreError(_error(db, "cannot read the history"));
    return Statement(s);
}

// `lasting`: the text outlives the statement's step, so SQLite need not copy it.
void _bind(sqlite3_stmt* s, int at, const std::string& text, bool lasting = false) {
    sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()),
                      lasting ? SQLITE_STATIC : SQLITE_TRANSIENT);
}

std::string _column(sqlite3_stmt* s, int at) {
    const auto* text = sqlite3_column_text(s, at);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

Store::Store(const std::filesystem::path& path, Mode mode) {
    const int flags =
        mode == Mode::write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string error = _error(db_, "cannot open " + path.string());
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(error);
    }
    // A reader meets the writer's commit now and then; it waits a moment instead of failing.
    sqlite3_busy_timeout(db_, 2000);
    if (mode == Mode::read) return;
    try {
        exec("PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL keeps every commit through a crash of the program; only a
        // crash of the machine may cost the last ones.
        exec("PRAGMA synchronous=NORMAL");
        // Rows are only ever dropped oldest first, so the row ids keep growing without
        // AUTOINCREMENT, whose own table costs every insert a fifth of the logging path.
        // A file made with it keeps it and reads the same.
        exec(
            "CREATE TABLE IF NOT EXISTS events ("
            "id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, unit TEXT, "
            "source TEXT, detail TEXT, kind TEXT, path TEXT, what TEXT, from_value TEXT, "
            "to_value TEXT, units TEXT)");
        exec("CREATE INDEX IF NOT EXISTS events_time ON events(time_ms)");
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

Store::~Store() {
    sqlite3_close(db_);
}

void Store::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw StoreError("cannot write the history: " + error);
    }
}

void Store::insert(const std::vector<Row>& rows) {
    exec("BEGIN");
    try {
        auto s = _prepare(db_,
                          "INSERT INTO events (time_ms, unit, source, detail, kind, path, what, "
                          "from_value, to_value, units) VALUES (?,?,?,?,?,?,?,?,?,?)");
        for (const Row& r : rows) {
            sqlite3_bind_int64(s.get(), 1, r.time_ms);
            int at = 2;
            for (const std::string* text : {&r.unit, &r.source, &r.detail, &r.kind, &r.path,
                                            &r.what, &r.from, &r.to, &r.units})
                _bind(s.get(), at++, *text, true);
            if (sqlite3_step(s.get()) != SQLITE_DONE)
                throw StoreError(_error(db_, "cannot write the history"));
            sqlite3_reset(s.get());
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<Row> Store::query(const Filter& f) {
    std::string sql =
        "SELECT id, time_ms, unit, source, detail, kind, path, what, from_value, to_value, units "
        "FROM events WHERE 1";
    if (f.since_ms) sql += " AND time_ms >= ?1";
    if (f.until_ms) sql += " AND time_ms < ?2";
    if (f.unit) sql += " AND unit = ?3";
    if (f.source) sql += " AND source = ?4";
    if (f.kind) sql += " AND kind = ?5";
    if (f.before_id) sql += " AND id < ?6";
    sql += " ORDER BY id DESC LIMIT ?7";
    auto s = _prepare(db_, sql);
    if (f.since_ms) sqlite3_bind_int64(s.get(), 1, *f.since_ms);
    if (f.until_ms) sqlite3_bind_int64(s.get(), 2, *f.until_ms);
    if (f.unit) _bind(s.get(), 3, *f.unit);
    if (f.source) _bind(s.get(), 4, *f.source);
    if (f.kind) _bind(s.get(), 5, *f.kind);
    if (f.before_id) sqlite3_bind_int64(s.get(), 6, *f.before_id);
    sqlite3_bind_int64(s.get(), 7, static_cast<sqlite3_int64>(f.limit));
    std::vector<Row> rows;
    int step;
    while ((step = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(s.get(), 0);
        r.time_ms = sqlite3_column_int64(s.get(), 1);
        r.unit = _column(s.get(), 2);
        r.source = _column(s.get(), 3);
        r.detail = _column(s.get(), 4);
        r.kind = _column(s.get(), 5);
        r.path = _column(s.get(), 6);
        r.what = _column(s.get(), 7);
        r.from = _column(s.get(), 8);
        r.to = _column(s.get(), 9);
        r.units = _column(s.get(), 10);
        rows.push_back(std::move(r));
    }
    if (step != SQLITE_DONE) throw StoreError(_error(db_, "cannot read the history"));
    return rows;
}

void Store::prune(std::int64_t oldest_ms, std::int64_t max_rows) {
    auto old = _prepare(db_, "DELETE FROM events WHERE time_ms < ?1");
    sqlite3_bind_int64(old.get(), 1, oldest_ms);
    if (sqlite3_step(old.get()) != SQLITE_DONE)
        throw StoreError(_error(db_, "cannot write the history"));
    auto many = _prepare(db_, "DELETE FROM events WHERE id <= (SELECT MAX(id) FROM events) - ?1");
    sqlite3_bind_int64(many.get(), 1, max_rows);
    if (sqlite3_step(many.get()) != SQLITE_DONE)
        throw StoreError(_error(db_, "cannot write the history"));
}

}  // namespace d73::history
