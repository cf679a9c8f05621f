// Scenes recalled as plans: only their scope and channels, protected kinds never changed
// and named as kept.

#include <gtest/gtest.h>

#include "plan/scene.hpp"
#include "plan/scene_file.hpp"
#include "protocol/encodings.hpp"

namespace d73::plan {
namespace {

const Pacing PACING{Seconds{0.03}, Seconds{0.03}, Seconds{0.35}, Seconds{0.28}, Seconds{0.15}};

// Scenes hold values in the raw form of a preset, so levels written here in decibels are encoded
// first: -10 dB becomes 180.
std::uint16_t db(double v) {
    return static_cast<std::uint16_t>(gain_db_to_file(v));
}

TEST(SceneKinds, EachPlaceHasTheKindItsControlsShow) {
    // Several paths can share a kind, as gate and comp do. Places without a kind give an empty
    // optional, and so does "/outputs", which names no control.
    const struct {
        const char* path;
        std::optional<Kind> kind;
    } cases[] = {
        {"/inputs/0/gain", Kind::levels},
        {"/outputs/7/muted", Kind::mutes},
        {"/inputs/3/eq/5", Kind::eq},
        {"/inputs/1/gate", Kind::dynamics},
        {"/inputs/1/comp", Kind::dynamics},
        {"/outputs/0/xover/hp", Kind::crossovers},
        {"/outputs/2/limiter", Kind::limiters},
        {"/outputs/2/matrix", Kind::routing},
        {"/outputs/2/matrix_db", Kind::routing},
        {"/outputs/4/delay", Kind::delays},
        {"/inputs/2/name", Kind::names},
        {"/inputs/2/polarity", std::nullopt},
        {"/outputs/0/link_mask", std::nullopt},
        {"/outputs", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kind_of(c.path), c.kind) << c.path;
    // The way there and back over ALL_KINDS catches a kind whose name is missing or shared with
    // another.
    for (const Kind k : ALL_KINDS) EXPECT_EQ(kind_from_name(kind_name(k)), k);
    // Names are matched with their case.
    EXPECT_EQ(kind_from_name("Levels"), std::nullopt);
}

// GoogleTest builds a new fixture for each test, so a test may change the scope or the channels
// without affecting the next.
class Recall : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene holds -10 dB on outputs 1 and 2, a limiter and a delay on output 1.
        scene.name = "Speech";
        // With every kind in scope, only the list of protected kinds passed to recall_target can
        // hold something back.
        scene.scope.assign(std::begin(ALL_KINDS), std::end(ALL_KINDS));
        scene.values.outputs[0].gain = db(-10);
        scene.values.outputs[1].gain = db(-10);
        scene.values.outputs[0].limiter.threshold = 200;
        scene.values.outputs[0].delay = 960;
    }
    // Plans against the fixture's present settings with everything known, so a path appears only
    // where the recalled value differs from them.
    std::vector<std::string> changed(const Target& t) {
        std::vector<std::string> out;
        for (const auto& c : make_unit_plan("u", now, all_known(), t, PACING).changes)
            out.push_back(c.path);
        return out;
    }
    Scene scene;
    // The scene's values are zero as well except for the four places set in SetUp, so these are
    // all a full recall can change. A gain of raw 0 stands for -60 dB and differs from the scene's
    // -10 dB.
    Preset now;  // all zeros
};

TEST_F(Recall, AProtectedLimiterIsNeverChangedAndTheKeptListSaysSo) {
    // recall_target takes a vector, so the constant list of default kinds is copied into one.
    const std::vector<Kind> safe(std::begin(PROTECTED_BY_DEFAULT), std::end(PROTECTED_BY_DEFAULT));
    const Target t = recall_target(scene, safe);
    const UnitPlan plan = make_unit_plan("u", now, all_known(), t, PACING);
    EXPECT_EQ(changed(t), (std::vector<std::string>{"/outputs/0/gain", "/outputs/1/gain"}));
    // Only places where the scene differs from the unit are kept: output 0's delay and limiter,
    // and not output 1's, which already agree. Each reason names the kind that protects the place.
    ASSERT_EQ(plan.kept.size(), 2u);
    EXPECT_EQ(plan.kept[0].path, "/outputs/0/delay");
    EXPECT_EQ(plan.kept[0].why, "protected: delays");
    EXPECT_EQ(plan.kept[1].path, "/outputs/0/limiter");
    EXPECT_EQ(plan.kept[1].why, "protected: limiters");
    // Its send leaves the limiter alone.
    EXPECT_FALSE(left_out_of_send(plan).read("/outputs/0/limiter"));

    // Unprotected, the recall sets them too.
    EXPECT_EQ(changed(recall_target(scene, {})),
              (std::vector<std::string>{"/outputs/0/gain", "/outputs/0/delay", "/outputs/0/limiter",
                                        "/outputs/1/gain"}));
}

TEST_F(Recall, OnlyTheScopeAndTheChosenChannelsAreTouched) {
    // Output 0 also differs in gain, delay and limiter, but it is not a chosen channel.
    scene.scope = {Kind::levels};
    scene.channels = {"/outputs/1"};
    const Target t = recall_target(scene, {});
    EXPECT_EQ(changed(t), std::vector<std::string>{"/outputs/1/gain"});
    // What lies outside the scope or the channels is left without a word. Only protection puts a
    // place on the kept list.
    EXPECT_TRUE(make_unit_plan("u", now, all_known(), t, PACING).kept.empty());
    // "/outputs/1" is not "/outputs/10...": a channel is matched whole.
    EXPECT_FALSE(in_scope(scene, "/outputs/12/gain"));
    EXPECT_TRUE(in_scope(scene, "/outputs/1/gain"));
}

TEST(SceneFile, ABookReadsBackAsItWasKept) {
    // Each field gets a value unlike its default, so one that is lost in writing or reading shows
    // up as a difference.
    SceneBook book;
    book.protected_kinds = {Kind::limiters};
    Scene s;
    // The last letter is two bytes of UTF-8, so the name also checks that text beyond ASCII
    // survives.
    s.name = "Band \xC3\xA9";
    s.scope = {Kind::levels, Kind::eq};
    s.channels = {"/outputs/3"};
    s.values.outputs[3].gain = db(-4.5);
    s.values.inputs[1].eq[2].freq = 1234;
    // One place is marked as not known; with everything known, a reader that dropped this field
    // might go unnoticed.
    s.known = known_from_paths({"/inputs/2/gain"});
    s.write_protected = true;
    book.scenes.push_back(s);
    book.stored.push_back("2027-01-05T02:50:00Z");

    // The book goes through text, not just a JSON object in memory, so escaping and parsing are
    // covered too.
    const SceneBook back = scene_book_from_json(scene_book_json(book).dump());
    EXPECT_EQ(back.protected_kinds, book.protected_kinds);
    ASSERT_EQ(back.scenes.size(), 1u);
    EXPECT_EQ(back.scenes[0].name, s.name);
    EXPECT_EQ(back.scenes[0].scope, s.scope);
    EXPECT_EQ(back.scenes[0].channels, s.channels);
    EXPECT_EQ(back.scenes[0].values, s.values);
    EXPECT_EQ(back.scenes[0].known, s.known);
    EXPECT_TRUE(back.scenes[0].write_protected);
    EXPECT_EQ(back.stored, book.stored);

    // No file yet: the default protection and no scenes.
    const SceneBook none = scene_book_from_json("");
    EXPECT_TRUE(none.scenes.empty());
    EXPECT_EQ(none.protected_kinds.size(), std::size(PROTECTED_BY_DEFAULT));
    // Three ways to be bad: broken JSON, a kind that does not exist, and a scene with only a name.
    // Each must give a runtime_error or a type derived from it. Empty text is different: it yields
    // the default book above.
    for (const char* bad : {"{", R"({"protected": ["volume"], "scenes": []})",
                            R"({"protected": [], "scenes": [{"name": "a"}]})"})
        EXPECT_THROW(scene_book_from_json(bad), std::runtime_error) << bad;
}

}  // namespace
}  // namespace d73::plan
