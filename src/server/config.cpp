/*
 * Reads and writes a JSON settings record as one line of text. Loading turns its failures into an
 * empty object and saving turns them into false, so callers of either need no handler. Only
 * update_config takes a lock, and it holds it across load, change and save.
 */
#include "server/config.hpp"

#include <fstream>
#include <iterator>
#include <mutex>

#include "prs/file_bytes.hpp"

namespace d73 {
namespace {

// Recurses through filled objects and arrays to place the separators; scalars and empty containers
// go to dump. A record with a = [1,2] and b = {} becomes {"a": [1, 2], "b": {}}.
void _write_value(std::string& out, const nlohmann::ordered_json& v) {
    if (v.is_object() && !v.empty()) {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += nlohmann::ordered_json(it.key()).dump(-1, ' ', true);
            out += ": ";
            _write_value(out, it.value());
        }
        out += '}';
    } else if (v.is_array() && !v.empty()) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            _write_value(out, item);
        }
        out += ']';
    } else {
        out += v.dump(-1, ' ', true);
    }
}

}  // namespace

std::string config_text(const nlohmann::ordered_json& record) {
    std::string out;
    _write_value(out, record);
    return out;
}

nlohmann::ordered_json load_config(const std::filesystem::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return nlohmann::ordered_json::object();
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // With exceptions turned off, a syntax error comes back as a discarded value, which the
        // next line tests.
        auto record = nlohmann::ordered_json::parse(text, nullptr, false);
        if (record.is_discarded() || !record.is_object()) return nlohmann::ordered_json::object();
        return record;
    } catch (...) {
        return nlohmann::ordered_json::object();
    }
}

bool save_config(const std::filesystem::path& path, const nlohmann::ordered_json& record) {
    try {
        const std::string text = config_text(record);
        write_file_replacing(
            path, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool update_config(const std::filesystem::path& path,
                   const std::function<void(nlohmann::ordered_json&)>& change) {
    // One mutex serves every path. It is not recursive, so `change` must not call update_config
    // itself. If `change` throws, the lock is released and nothing is written.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto record = load_config(path);
    change(record);
    return save_config(path, record);
}

}  // namespace d73
