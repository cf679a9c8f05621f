#pragma once
// The history's SQLite file: one table of rows, written in WAL mode so readers never wait
// for the writer and a crash loses no committed row. One Store per thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/history_row.hpp"

struct sqlite3;

namespace d73::history {

// A failure of the file: its text is SQLite's own.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Filter {
    std::optional<std::int64_t> since_ms;  // at or after
    std::optional<std::int64_t> until_ms;  // before
    std::optional<std::string> unit, source, kind;
    std::optional<std::int64_t> before_id;  // the next page: rows older than this id
    std::size_t limit = 200;
};

class Store {
  public:
    enum class Mode { write, read };
    // Opens (for writing: creates) the file; throws StoreError.
    Store(const std::filesystem::path& path, Mode mode);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // All in one transaction; throws StoreError, and then none of them is kept.
    void insert(const std::vector<Row>& rows);
    // Newest first.
    std::vector<Row> query(const Filter& filter);
    // Drops rows older than `oldest_ms`, then the oldest beyond `max_rows`.
    void prune(std::int64_t oldest_ms, std::int64_t max_rows);

  private:
    void exec(const char* sql);
    sqlite3* db_ = nullptr;
};

}  // namespace d73::history
