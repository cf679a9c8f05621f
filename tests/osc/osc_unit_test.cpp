#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "osc/message.hpp"
#include "osc/params.hpp"

namespace d73::test {
namespace {

using osc::Message;
using osc::Value;

TEST(OscMessage, EveryArgumentTypeRoundTrips) {
    const Message cases[] = {
        {"/d73/1/in/1/gain", {}},
        {"/d73/1/in/1/gain", {-6.5f}},
        {"/a",
         {std::int64_t{7}, std::int64_t{1} << 40, 0.25, std::string("Vox"), true, false,
          osc::Nil{}}},
    };
    for (const auto& m : cases) {
        const auto back = osc::decode(osc::encode(m));
        ASSERT_TRUE(back) << m.path;
        EXPECT_EQ(*back, m);
    }
    EXPECT_EQ(osc::type_tags(cases[2]), "ihdsTFN");
}

TEST(OscMessage, BytesThatAreNoMessageAreRefused) {
    const Bytes gain = osc::encode({"/d73/1/in/1/gain", {1.0f}});
    const std::vector<Bytes> cases = {
        {},
        Bytes(gain.begin(), gain.end() - 2),                // cut short
        Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0},        // a bundle
        Bytes{'/', 'a', 0, 0, ',', 'b', 0, 0, 0, 0, 0, 1},  // a blob
        Bytes{'x', 0, 0, 0, ',', 0, 0, 0},                  // no address
    };
    for (const auto& bytes : cases) EXPECT_FALSE(osc::decode(bytes)) << bytes.size();
}

TEST(OscParams, AddressesNameTheRouteAndTheirMembers) {
    struct Case {
        const char* path;
        const char* member;  // null: refused
        const char* value;   // the value's place in the live preset, or the refusal's text
    };
    const Case cases[] = {
        {"in/1/gain", "db", "/inputs/0/gain"},
        {"out/8/mute", "muted", "/outputs/7/muted"},
        {"in/4/polarity", "inverted", "/inputs/3/polarity"},
        {"out/2/delay", "ms", "/outputs/1/delay"},
        {"in/2/eq/8/freq", "freq", "/inputs/1/eq/7/f"},
        {"out/1/eq/9/bypass", "bypass", "/outputs/0/eq/8/bypass"},
        {"in/1/gate/threshold", "threshold", "/inputs/0/gate/threshold"},
        {"in/1/comp/ratio", "ratio", "/inputs/0/comp/ratio"},
        {"out/3/hpf/freq", "freq", "/outputs/2/xover/hp/f"},
        {"out/3/lpf/type", "type", "/outputs/2/xover/lp/type"},
        {"out/4/limiter/release", "release", "/outputs/3/limiter/release"},
        {"out/5/mix/4", "db", "/outputs/4/matrix_db/3"},
        {"out/5/route/2", "mask", "/outputs/4/matrix/1"},
        {"in/5/gain", nullptr, "inputs are 1-4"},
        {"out/0/gain", nullptr, "outputs are 1-8"},
        {"in/1/eq/9/freq", nullptr, "input EQ bands are 1-8"},
        {"in/1/eq/1/colour", nullptr, "no parameter colour here"},
        {"out/1/gate/attack", nullptr, "no such address"},
        {"in/1/limiter/knee", nullptr, "no such address"},
        {"out/1/mix/5", nullptr, "inputs are 1-4"},
        {"in/1", nullptr, "no such address"},
        {"in/1/gain/extra", nullptr, "no such address"},
        {"in/01x/gain", nullptr, "inputs are 1-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const auto plan = osc::plan_of(c.path, error);
        if (!c.member) {
            EXPECT_FALSE(plan);
            EXPECT_EQ(error, c.value);
            continue;
        }
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(plan->member, c.member);
        EXPECT_EQ(plan->value, c.value);
    }
}

// A live preset of one input and one output, as /api/livestate gives it.
osc::ojson live() {
    return osc::ojson::parse(R"({"inputs": [{"gain": -3.0, "eq": [{"f": 100.0, "g": 2.0,
        "q": 1.5, "t": 1, "bypass": false}], "gate": {"threshold": -60.0, "attack": 1,
        "hold": 10, "release": null}}], "outputs": [{"matrix": [1, 0, 1, 0]}]})");
}

TEST(OscParams, ACommandTakesItsOtherMembersFromTheLivePreset) {
    std::string error;
    const auto eq = osc::plan_of("in/1/eq/1/freq", error);
    ASSERT_TRUE(eq);
    EXPECT_EQ(osc::body_of(*eq, live(), {}, 2000.0),
              osc::json::parse(R"({"channel": 0, "band": 0, "gain": 2.0, "freq": 2000.0,
                  "q": 1.5, "type": 1, "bypass": false})"));
    const auto route = osc::plan_of("out/1/route/2", error);
    ASSERT_TRUE(route);
    EXPECT_EQ(osc::body_of(*route, live(), {}, 1)["mask"], 0b0111);
    EXPECT_EQ(osc::body_of(*route, live(), {}, 0.0)["mask"], 0b0101);
    // The value the message brings goes to the route unread, for its checks.
    const auto gain = osc::plan_of("in/1/gain", error);
    EXPECT_EQ(osc::body_of(*gain, live(), {}, "loud")["db"], "loud");
}

TEST(OscParams, AValueNotReadIsNeverANumber) {
    std::string error;
    const auto gate = osc::plan_of("in/1/gate/threshold", error);
    const auto eq = osc::plan_of("in/1/eq/1/q", error);
    const auto gain = osc::plan_of("in/1/gain", error);
    // A neighbour that is unknown stops the command: it cannot be framed without it.
    EXPECT_THROW(osc::body_of(*gate, live(), {}, -50.0), osc::NotRead);
    EXPECT_THROW(osc::body_of(*eq, live(), {"/inputs/0/eq/0"}, 1.0), osc::NotRead);
    EXPECT_THROW(osc::value_of(*eq, live(), {"/inputs/0/eq/0"}), osc::NotRead);
    EXPECT_THROW(osc::value_of(*gain, osc::ojson::object(), {}), osc::NotRead);
    EXPECT_EQ(osc::value_of(*gain, live(), {"/inputs/0/eq/0"}), -3.0);
    EXPECT_NO_THROW(osc::body_of(*gain, live(), {"/inputs/0/gain"}, -6.0));
}

}  // namespace
}  // namespace d73::test

namespace d73::test {
namespace {

TEST(OscDocs, EveryKindOfAddressIsDocumentedAndPlanned) {
    std::ifstream in(std::filesystem::path(D73_SOURCE_DIR) / "docs/osc.md");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    for (const auto& path : osc::example_paths()) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_TRUE(osc::plan_of(path, error)) << error;
        // The table names each parameter by its last word.
        const std::string last = path.substr(path.rfind('/') + 1);
        if (std::isdigit(static_cast<unsigned char>(last[0]))) continue;
        EXPECT_NE(text.find("/" + last + "`"), std::string::npos) << last;
    }
}

}  // namespace
}  // namespace d73::test
