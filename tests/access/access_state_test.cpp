/*
 * Checks the access state through its calls and through the file it leaves behind. The fixture
 * gives each test its own directory and a clock moved by hand, and a further make() stands for a
 * restart, as the new state is given just the file's path and the clock. Most fixture tests pair
 * devices or set a PIN, then change something and look at both the living state and a fresh one.
 * The tests at the end try device names and the secret helpers without the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "../server/temp_dir.hpp"
#include "access/access_state.hpp"
#include "access/secrets.hpp"

namespace d73::access {
namespace {

using test::TempDir;

// A clock the test moves by hand.
struct FakeClock {
    // Shared with the functions clock() hands out, so advance() moves the time of every state
    // already made from this clock. It can be const because it changes the counter and not the
    // pointer.
    std::shared_ptr<std::atomic<long long>> ms = std::make_shared<std::atomic<long long>>(0);
    // One counter feeds both times: milliseconds for Clock, and whole seconds counted from
    // 1'700'000'000. After 30 500 ms the second one reads 1'700'000'030.
    AccessClock clock() const {
        auto at = ms;
        return {[at] { return Clock::time_point(std::chrono::milliseconds(at->load())); },
                [at] { return 1'700'000'000 + at->load() / 1000; }};
    }
    void advance(std::chrono::milliseconds by) const { *ms += by.count(); }
};

class Access : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return dir_ / ACCESS_FILE_NAME; }
    // Opens a new state on the same file. Made while another is still alive, it shows what that
    // one has already put on disk.
    AccessState make() const { return AccessState(file(), clock_.clock()); }
    // A device paired as `role` in state; its token.
    static std::string pair(AccessState& state, Role role, const std::string& name) {
        const auto code = state.issue_code(role);
        EXPECT_TRUE(code);
        const auto result = state.pair(code->code, name);
        EXPECT_EQ(result.outcome, PairOutcome::paired);
        return result.token;
    }
    TempDir dir_;
    FakeClock clock_;
};

// The plain token goes to the device once, at pairing. The file holds its SHA-256, and the
// overview shows not even that.
TEST_F(Access, AToken256BitsRandomIsTheDeviceAndOnlyItsHashIsKept) {
    AccessState state = make();
    const std::string token = pair(state, Role::operator_, "Tablet");
    // Each byte is written as two hex digits.
    EXPECT_EQ(token.size(), 2 * TOKEN_BYTES);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(token, pair(state, Role::operator_, "Other"));

    const Caller caller = state.remote_caller(token);
    EXPECT_TRUE(caller.paired);
    EXPECT_EQ(caller.role, Role::operator_);
    EXPECT_EQ(caller.device_name, "Tablet");
    EXPECT_EQ(caller.listener, Listener::remote);

    // The last of these is the stored hash itself: whoever reads the file cannot present what is
    // in it as a token.
    for (const std::optional<std::string_view> wrong :
         {std::optional<std::string_view>(), std::optional<std::string_view>(""),
          std::optional<std::string_view>(token.substr(1)),
          std::optional<std::string_view>(sha256_hex(token))}) {
        const Caller none = state.remote_caller(wrong);
        EXPECT_FALSE(none.paired);
        // An unknown caller carries the viewer role too, so the role means nothing until paired
        // has been checked.
        EXPECT_EQ(none.role, Role::viewer);
    }
    const std::string kept = test::read_file(file());
    EXPECT_EQ(kept.find(token), std::string::npos);
    EXPECT_NE(kept.find(sha256_hex(token)), std::string::npos);
    EXPECT_EQ(state.overview().dump().find(sha256_hex(token)), std::string::npos);
}

// The inner block ends the first state before the second one opens the file, so what is found
// afterwards can have come from disk alone.
TEST_F(Access, DevicesRolesLimitsAndTheLockOutliveARestart) {
    std::string token;
    {
        AccessState state = make();
        token = pair(state, Role::viewer, "Tablet");
        const auto id = state.overview()["devices"][0]["id"].get<std::string>();
        EXPECT_TRUE(state.set_role(id, Role::administrator));
        state.set_limits({-6.0, std::nullopt});
        // set_pin() answers nullopt when it accepts and a refusal otherwise. The PIN has to come
        // before lock(), which refuses to work without one.
        EXPECT_EQ(state.set_pin("2468"), std::nullopt);
        EXPECT_TRUE(state.lock());
    }
    AccessState again = make();
    EXPECT_EQ(again.remote_caller(token).role, Role::administrator);
    EXPECT_TRUE(again.locked());
    EXPECT_EQ(again.limits().input_gain_max_db, -6.0);
    EXPECT_EQ(again.limits().output_gain_max_db, std::nullopt);
    EXPECT_FALSE(again.unlock("1357").unlocked);
    EXPECT_TRUE(again.unlock("2468").unlocked);
    // Unlocking is stored as well, and at once: again is still alive when this third state reads
    // the file.
    EXPECT_FALSE(make().locked());
}

// Two texts are not a JSON object at all. The first device listed has no token hash, and the
// second has an unknown role and a hash far too short. Each must load as a state with no devices
// and no lock, without throwing.
TEST_F(Access, AnUnreadableOrTamperedFilePairsNothing) {
    const struct {
        const char* text;
    } cases[] = {
        {"not json"},
        {"[]"},
        {R"({"devices": [{"id": "a", "name": "x", "role": "administrator"}]})"},
        {R"({"devices": [{"id": "a", "role": "boss", "token_sha256": "00"}]})"},
        {R"({"locked": true})"},  // a lock without a PIN could never be lifted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::write_file(file(), c.text);
        AccessState state = make();
        EXPECT_TRUE(state.overview()["devices"].empty());
        EXPECT_FALSE(state.locked());
    }
}

TEST_F(Access, RevokingEndsTheTokenAtOnce) {
    AccessState state = make();
    const std::string keep = pair(state, Role::viewer, "Keep");
    const std::string drop = pair(state, Role::viewer, "Drop");
    const auto devices = state.overview()["devices"];
    std::string name;
    // Devices are listed in the order they were paired, so index 1 is "Drop". The name pointer is
    // optional, as the later call without it shows.
    EXPECT_TRUE(state.revoke(devices[1]["id"].get<std::string>(), &name));
    EXPECT_EQ(name, "Drop");
    EXPECT_FALSE(state.remote_caller(drop).paired);
    EXPECT_TRUE(state.remote_caller(keep).paired);
    EXPECT_FALSE(state.revoke("no such id"));
    EXPECT_FALSE(make().remote_caller(drop).paired);
}

// At 30 s the living state reports the new time while the file keeps the time of pairing, which
// spares a write per request. At 61 s more than a minute has passed, so the use is written and a
// fresh state sees it.
TEST_F(Access, LastUseIsExactInMemoryAndKeptAtMostOnceAMinute) {
    AccessState state = make();
    const std::string token = pair(state, Role::viewer, "Tablet");
    const auto paired_at = state.overview()["devices"][0]["last_use"].get<long long>();
    clock_.advance(std::chrono::seconds(30));
    state.remote_caller(token);
    EXPECT_EQ(state.overview()["devices"][0]["last_use"].get<long long>(), paired_at + 30);
    EXPECT_EQ(make().overview()["devices"][0]["last_use"].get<long long>(), paired_at);
    clock_.advance(std::chrono::seconds(31));
    state.remote_caller(token);
    EXPECT_EQ(make().overview()["devices"][0]["last_use"].get<long long>(), paired_at + 61);
}

TEST_F(Access, FiveWrongPinsStopUnlockingForFiveMinutes) {
    AccessState state = make();
    ASSERT_EQ(state.set_pin("2468"), std::nullopt);
    ASSERT_TRUE(state.lock());
    // Stops one short of the limit, so that the next wrong PIN is the one that locks out.
    for (int i = 1; i < MAX_WRONG; ++i) EXPECT_FALSE(state.unlock("1111").locked_out) << i;
    const auto fifth = state.unlock("1111");
    EXPECT_TRUE(fifth.locked_out);
    EXPECT_EQ(fifth.retry_after_s, 300);
    // During the lock-out even the right PIN is refused. After exactly 300 s it is taken again, so
    // the end of the period is already free.
    const auto right_too_soon = state.unlock("2468");
    EXPECT_FALSE(right_too_soon.unlocked);
    EXPECT_TRUE(right_too_soon.locked_out);
    clock_.advance(std::chrono::minutes(5));
    EXPECT_TRUE(state.unlock("2468").unlocked);
    EXPECT_FALSE(state.locked());
}

TEST_F(Access, APinIsFourToTwelveDigitsAndRemovingItLiftsTheLock) {
    AccessState state = make();
    EXPECT_FALSE(state.lock());  // nothing to unlock with
    // The last one is four full-width digits. In UTF-8 they take 12 bytes, a length that would
    // pass, so it is the test for '0' to '9' that has to refuse them.
    for (const char* bad : {"123", "1234567890123", "12a4", " 1234", "１２３４"})
        EXPECT_NE(state.set_pin(bad), std::nullopt) << bad;
    for (const char* good : {"1234", "000000000000"}) EXPECT_EQ(state.set_pin(good), std::nullopt);
    EXPECT_TRUE(state.lock());
    EXPECT_EQ(state.set_pin(""), std::nullopt);
    EXPECT_FALSE(state.locked());
    EXPECT_EQ(state.lock_json(), nlohmann::ordered_json({{"locked", false}, {"has_pin", false}}));
    EXPECT_EQ(test::read_file(file()).find("000000000000"), std::string::npos);
}

// Blanks at the ends and control characters go without a replacement, so an escape sequence loses
// its first byte and leaves the harmless "[31m". The length limit counts bytes, not characters.
TEST(DeviceName, AsAPersonWouldReadIt) {
    const struct {
        std::string raw;
        std::string name;
    } cases[] = {
        {"iPad", "iPad"},
        {"  Stage left  ", "Stage left"},
        {"line\nbreak\x1b[31m", "linebreak[31m"},
        {"", "Device"},
        {"\t \n", "Device"},
        {std::string(50, 'x'), std::string(DEVICE_NAME_MAX, 'x')},
        // Cut between whole characters: 39 bytes and then a two-byte one that does not fit.
        {std::string(39, 'x') + "é", std::string(39, 'x')},
        {"bad\xff byte", "bad byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(device_name(c.raw), c.name) << c.raw;
}

TEST(Secrets, CodesAreDigitsAndComparisonsWholeStrings) {
    // Fifty draws, because a dropped leading zero would shorten just about one code in ten and a
    // single draw would seldom show it.
    for (int i = 0; i < 50; ++i) {
        const std::string code = random_digits(6);
        ASSERT_EQ(code.size(), 6u);
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    }
    // The "abcd" pair catches a comparison that stops at the end of the shorter string.
    EXPECT_TRUE(same_secret("abc", "abc"));
    EXPECT_FALSE(same_secret("abc", "abd"));
    EXPECT_FALSE(same_secret("abc", "abcd"));
    EXPECT_FALSE(same_secret("", "a"));
    // The salt makes equal PINs hash apart.
    EXPECT_NE(pin_hash("1234", "aa"), pin_hash("1234", "bb"));
    EXPECT_EQ(pin_hash("1234", "aa"), pin_hash("1234", "aa"));
}

}  // namespace
}  // namespace d73::access
