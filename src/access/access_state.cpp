/*
 * Keeps the paired devices, the level limits and the PIN lock in memory and mirrors them to one
 * JSON file. The constructor loads that file; later changes are made under mutex_ and pass through
 * _changed_locked(), which raises the version and rewrites the file. A device enters through
 * issue_code() and pair(), and remote_caller() then recognises it by the hash of its token.
 * Pairing codes and the records of wrong attempts are not written to the file, so they end with
 * the program.
 */
#include "access/access_state.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "access/private_file.hpp"
#include "access/secrets.hpp"
#include "common/log.hpp"
#include "protocol/text.hpp"

namespace d73::access {
namespace {

using ojson = nlohmann::ordered_json;

// Null, text or a non-finite number reads as no limit; _limit_json() writes no limit as null, so
// the two round-trip.
std::optional<double> _limit(const ojson& value) {
    if (value.is_number() && std::isfinite(value.get<double>())) return value.get<double>();
    return std::nullopt;
}

ojson _limit_json(const std::optional<double>& limit) {
    return limit ? ojson(*limit) : ojson(nullptr);
}

// A missing key or a value of another type gives an empty string, not an exception, so callers
// test for empty.
std::string _text(const ojson& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only whole numbers count: 12.5 reads as 0, like a missing key.
std::int64_t _integer(const ojson& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

// Turns whatever a device sent into a name fit to show: invalid bytes and control characters go,
// outer blanks are trimmed, and if nothing is left the name is "Device".
std::string device_name(std::string_view raw) {
    std::string clean;
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t start = i;
        const auto cp = next_code_point(raw, i);
        if (!cp) {
            ++i;  // not UTF-8: dropped
            continue;
        }
        // Drops the control characters below 0x20, DEL and the range 0x80 to 0x9f. Nothing takes
        // their place, so a tab between a and b leaves "ab".
        if (*cp < 0x20 || (*cp >= 0x7f && *cp < 0xa0)) continue;
        // The limit counts bytes, not characters, and stops before a character that does not fit:
        // with 2 bytes left, a 3-byte character ends the name instead of being cut.
        if (clean.size() + (i - start) > DEVICE_NAME_MAX) break;
        clean.append(raw.substr(start, i - start));
    }
    const std::string_view trimmed = trim_blanks(clean);
    return trimmed.empty() ? std::string("Device") : std::string(trimmed);
}

// No value means the PIN is acceptable. all_of is true for an empty PIN, so only the length test
// can refuse that one.
std::optional<std::string> pin_refusal(std::string_view pin) {
    const bool digits =
        std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || pin.size() < PIN_MIN || pin.size() > PIN_MAX)
        return "the PIN is " + std::to_string(PIN_MIN) + " to " + std::to_string(PIN_MAX) +
               " digits";
    return std::nullopt;
}

// The first clock times codes and waits. The second gives seconds since 1970 for the stored dates,
// which must keep their meaning after a restart.
AccessClock AccessClock::real() {
    return {[] { return Clock::now(); },
            [] {
                return std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
            }};
}

AccessState::AccessState(std::filesystem::path file, AccessClock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
    const auto text = read_text_file(file_);
    // Without a text the defaults stand, and no warning is logged.
    if (!text) return;
    // The false switches parse exceptions off: broken JSON gives a discarded value, which is not
    // an object and so meets the same check as a wrong top-level type.
    const ojson record = ojson::parse(*text, nullptr, false);
    if (!record.is_object()) {
        log::warning("Remote access: " + file_.string() + " is not readable; no device is paired");
        return;
    }
    if (const auto it = record.find("devices"); it != record.end() && it->is_array()) {
        for (const auto& item : *it) {
            if (!item.is_object()) continue;
            Device device;
            device.id = _text(item, "id");
            device.name = _text(item, "name");
            // A SHA-256 hash is 32 bytes, hence the 64 hex digits asked for below.
            device.token_sha256 = _text(item, "token_sha256");
            const auto role = role_from_name(_text(item, "role"));
            // A record without its hash or role pairs nothing.
            if (device.id.empty() || device.token_sha256.size() != 64 || !role) continue;
            device.role = *role;
            device.paired_at = _integer(item, "paired_at");
            // saved_use is the last use as the file has it; remote_caller() measures from it to
            // decide when to write again.
            device.last_use = device.saved_use = _integer(item, "last_use");
            devices_.push_back(std::move(device));
        }
    }
    if (const auto it = record.find("limits"); it != record.end() && it->is_object()) {
        limits_.input_gain_max_db = _limit(it->value("input_gain_max_db", ojson()));
        limits_.output_gain_max_db = _limit(it->value("output_gain_max_db", ojson()));
    }
    if (const auto it = record.find("pin"); it != record.end() && it->is_object()) {
        pin_salt_ = _text(*it, "salt");
        pin_hash_ = _text(*it, "hash");
        // Salt and hash are of use only together, so half a pair counts as no PIN. An empty
        // pin_hash_ is the sign for that.
        if (pin_salt_.empty() || pin_hash_.empty()) pin_salt_.clear(), pin_hash_.clear();
    }
    const auto locked = record.find("locked");
    // A stored lock is taken over only along with a PIN, since unlock() needs one to open it.
    // set_pin() and lock() keep the same rule: locked_ implies a PIN.
    locked_ =
        !pin_hash_.empty() && locked != record.end() && locked->is_boolean() && locked->get<bool>();
}

// Call with mutex_ held and after changing the fields, because the file is written from them at
// once. The version rises even when the write fails.
void AccessState::_changed_locked() {
    ++version_;
    _save_locked();
}

// Needs mutex_ held. Writes the whole record anew each time, without touching the version.
void AccessState::_save_locked() {
    ojson devices = ojson::array();
    for (auto& d : devices_) {
        devices.push_back({{"id", d.id},
                           {"name", d.name},
                           {"role", role_name(d.role)},
                           {"token_sha256", d.token_sha256},
                           {"paired_at", d.paired_at},
                           {"last_use", d.last_use}});
        // Set before the write: if that fails, the next request does not try again at once, only a
        // change or another LAST_USE_SAVE_S seconds of use.
        d.saved_use = d.last_use;
    }
    ojson record = {{"devices", devices},
                    {"limits",
                     {{"input_gain_max_db", _limit_json(limits_.input_gain_max_db)},
                      {"output_gain_max_db", _limit_json(limits_.output_gain_max_db)}}},
                    {"pin", pin_hash_.empty() ? ojson(nullptr)
                                              : ojson{{"salt", pin_salt_}, {"hash", pin_hash_}}},
                    {"locked", locked_}};
    try {
        // dump() by default throws on text that is not valid UTF-8. With replace it writes a
        // substitute character, so one odd string does not keep the list from being saved.
        write_private_file(file_, record.dump(-1, ' ', false, ojson::error_handler_t::replace));
    } catch (const std::exception& e) {
        // What holds now holds until the program ends; the next change tries again.
        log::warning(std::string("Remote access: the device list could not be saved: ") + e.what());
    }
}

// Starts from an unpaired viewer and fills in a device only on a match, so a missing, malformed or
// unknown token gives the same answer.
Caller AccessState::remote_caller(std::optional<std::string_view> token) {
    Caller caller;
    caller.listener = Listener::remote;
    caller.paired = false;
    caller.role = Role::viewer;
    // Hex takes two digits per byte. Any other length is turned away before the hash is computed.
    if (!token || token->size() != TOKEN_BYTES * 2) return caller;
    const std::string hash = sha256_hex(*token);
    std::lock_guard lock(mutex_);
    // Points into devices_, so it holds only while the lock is held; the id and name are copied
    // into the caller for that reason.
    Device* found = nullptr;
    // Every stored hash is compared, so the time taken tells nothing of which came close.
    for (auto& d : devices_)
        if (same_secret(d.token_sha256, hash) && !found) found = &d;
    if (!found) return caller;
    caller.paired = true;
    caller.role = found->role;
    caller.device_id = found->id;
    caller.device_name = found->name;
    found->last_use = clock_.wall_seconds();
    // Writing at every request would be costly, so the file may lag behind by up to
    // LAST_USE_SAVE_S seconds of use. This calls _save_locked() because a mere use does not raise
    // the version.
    if (found->last_use - found->saved_use >= LAST_USE_SAVE_S) _save_locked();
    return caller;
}

bool AccessState::locked() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

LevelLimits AccessState::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

// No value means pairing_ did not accept a new code at this time. Nothing is saved, as codes live
// in memory only.
std::optional<AccessState::IssuedCode> AccessState::issue_code(Role role) {
    std::string code = random_digits(CODE_DIGITS);
    std::lock_guard lock(mutex_);
    if (!pairing_.issue(code, role, clock_.steady())) return std::nullopt;
    return IssuedCode{std::move(code), role};
}

std::int64_t AccessState::_seconds_left(Clock::time_point until) const {
    const auto left = until - clock_.steady();
    // Rounds up to whole seconds: 1.2 s left becomes 2.199 and is cut to 2, so 0 is not shown
    // while a millisecond or more remains. A time long past is held at 0.
    return std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(left + std::chrono::milliseconds(999))
               .count());
}

AccessState::PairResult AccessState::pair(std::string_view code, std::string_view name) {
    std::lock_guard lock(mutex_);
    const auto now = clock_.steady();
    const auto attempt = pairing_.attempt(code, now);
    PairResult result{attempt.outcome, {}, {}};
    // Any outcome that comes with a block reports the wait; locked_now is set only when the code
    // was also judged wrong.
    if (attempt.blocked_until) {
        result.retry_after_s = _seconds_left(*attempt.blocked_until);
        result.locked_now = attempt.outcome == PairOutcome::wrong;
    }
    if (attempt.outcome != PairOutcome::paired) return result;
    // The caller gets the token itself here and nowhere else. The device keeps just the hash, so a
    // lost token cannot be read back and the device has to pair again.
    result.token = random_hex(TOKEN_BYTES);
    Device device;
    device.id = random_hex(8);
    device.name = device_name(name);
    device.role = attempt.role;
    device.token_sha256 = sha256_hex(result.token);
    device.paired_at = device.last_use = clock_.wall_seconds();
    devices_.push_back(device);
    _changed_locked();
    result.device = std::move(device);
    return result;
}

// Holds from the next request on, since remote_caller() then finds no matching hash.
bool AccessState::revoke(std::string_view id, std::string* name) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.id == id; });
    if (it == devices_.end()) return false;
    // Copied before erase(), which destroys the entry.
    if (name) *name = it->name;
    devices_.erase(it);
    _changed_locked();
    return true;
}

// Roles are looked up at each request, so the new one holds from the next. Setting the same role
// again still saves and raises the version.
bool AccessState::set_role(std::string_view id, Role role) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.id == id; });
    if (it == devices_.end()) return false;
    it->role = role;
    _changed_locked();
    return true;
}

// Replaces both limits together; one left empty is removed.
void AccessState::set_limits(const LevelLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
    _changed_locked();
}

std::optional<std::string> AccessState::set_pin(std::string_view pin) {
    // An empty PIN removes the stored one and opens the lock in the same step, since a lock must
    // not remain without a PIN.
    if (pin.empty()) {
        std::lock_guard lock(mutex_);
        pin_salt_.clear();
        pin_hash_.clear();
        locked_ = false;
        _changed_locked();
        return std::nullopt;
    }
    if (auto refusal = pin_refusal(pin)) return refusal;
    // Each PIN gets a fresh salt, and the slow hash is done before mutex_ is taken. A lock already
    // set stays set under the new PIN.
    std::string salt = random_hex(16);
    std::string hash = pin_hash(pin, salt);
    std::lock_guard lock(mutex_);
    pin_salt_ = std::move(salt);
    pin_hash_ = std::move(hash);
    _changed_locked();
    return std::nullopt;
}

// Tells whether the state is locked on return; false means there is no PIN. Locking twice writes
// nothing the second time.
bool AccessState::lock() {
    std::lock_guard lock(mutex_);
    if (pin_hash_.empty()) return false;
    if (!locked_) {
        locked_ = true;
        _changed_locked();
    }
    return true;
}

// Works in three stages: copy the salt and hash under mutex_, hash the guess without it, then
// judge the result under it again.
AccessState::UnlockResult AccessState::unlock(std::string_view pin) {
    // One attempt at a time, so guesses sent together are each counted before the next.
    std::lock_guard one(unlock_mutex_);
    std::string salt, want;
    {
        std::lock_guard lock(mutex_);
        // An open state answers with success without looking at the PIN, and during a block the
        // guess is not hashed at all.
        if (!locked_) return {true};
        if (const auto until = unlock_throttle_.blocked_until(clock_.steady()))
            return {false, true, _seconds_left(*until)};
        salt = pin_salt_;
        want = pin_hash_;
    }
    // The slow hash runs outside the state's lock: requests go on meanwhile.
    const std::string got = pin_refusal(pin) ? std::string() : pin_hash(pin, salt);
    std::lock_guard lock(mutex_);
    // got is empty when the guess does not have the form of a PIN. It then matches nothing, but is
    // still counted as a wrong attempt below.
    if (!got.empty() && same_secret(got, want)) {
        unlock_throttle_.right();
        locked_ = false;
        _changed_locked();
        return {true};
    }
    // wrong() records the attempt; when it returns true, further ones are blocked and the answer
    // carries the wait.
    if (unlock_throttle_.wrong(clock_.steady()))
        return {false, true, _seconds_left(*unlock_throttle_.blocked_until(clock_.steady()))};
    return {false};
}

ojson AccessState::lock_json() const {
    std::lock_guard lock(mutex_);
    return {{"locked", locked_}, {"has_pin", !pin_hash_.empty()}};
}

// Has the fields of the saved record except token_sha256, so the hashes stay out of the list.
ojson AccessState::devices_json() const {
    std::lock_guard lock(mutex_);
    ojson devices = ojson::array();
    for (const auto& d : devices_)
        devices.push_back({{"id", d.id},
                           {"name", d.name},
                           {"role", role_name(d.role)},
                           {"paired_at", d.paired_at},
                           {"last_use", d.last_use}});
    return devices;
}

ojson AccessState::overview() const {
    ojson out;
    // devices_json() takes mutex_ itself, so it must run before the lock below: a plain mutex
    // cannot be taken twice by one thread. The list may thus be older than the rest by a change
    // made in between.
    ojson devices = devices_json();
    std::lock_guard lock(mutex_);
    // One reading of the clock decides both whether the code is active and whether pairing is
    // blocked, so the two answers agree.
    const auto now = clock_.steady();
    if (const auto code = pairing_.active(now))
        out["code"] = {{"code", code->code},
                       {"role", role_name(code->role)},
                       {"seconds_left", _seconds_left(code->expires)}};
    else
        out["code"] = nullptr;
    const auto blocked = pairing_.blocked_until(now);
    out["pairing_blocked_s"] = blocked ? ojson(_seconds_left(*blocked)) : ojson(nullptr);
    out["devices"] = std::move(devices);
    out["limits"] = {{"input_gain_max_db", _limit_json(limits_.input_gain_max_db)},
                     {"output_gain_max_db", _limit_json(limits_.output_gain_max_db)}};
    out["lock"] = {{"locked", locked_}, {"has_pin", !pin_hash_.empty()}};
    return out;
}

}  // namespace d73::access
