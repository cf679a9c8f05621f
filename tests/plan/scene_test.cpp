// Scenes recalled as plans: only their scope and channels, protected kinds never changed
// and named as kept.

#include <gtest/gtest.h>

#include "plan/scene.hpp"
#include "protocol/encodings.hpp"

namespace d73::plan {
namespace {

const Pacing PACING{Seconds{0.03}, Seconds{0.03}, Seconds{0.35}, Seconds{0.28}, Seconds{0.15}};

std::uint16_t db(double v) {
    return static_cast<std::uint16_t>(gain_db_to_file(v));
}

TEST(SceneKinds, EachPlaceHasTheKindItsControlsShow) {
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
    for (const Kind k : ALL_KINDS) EXPECT_EQ(kind_from_name(kind_name(k)), k);
    EXPECT_EQ(kind_from_name("Levels"), std::nullopt);
}

class Recall : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene holds -10 dB on outputs 1 and 2, a limiter and a delay on output 1.
        scene.name = "Speech";
        scene.scope.assign(std::begin(ALL_KINDS), std::end(ALL_KINDS));
        scene.values.outputs[0].gain = db(-10);
        scene.values.outputs[1].gain = db(-10);
        scene.values.outputs[0].limiter.threshold = 200;
        scene.values.outputs[0].delay = 960;
    }
    std::vector<std::string> changed(const Target& t) {
        std::vector<std::string> out;
        for (const auto& c : make_unit_plan("u", now, all_known(), t, PACING).changes)
            out.push_back(c.path);
        return out;
    }
    Scene scene;
    Preset now;  // all zeros
};

TEST_F(Recall, AProtectedLimiterIsNeverChangedAndTheKeptListSaysSo) {
    const std::vector<Kind> safe(std::begin(PROTECTED_BY_DEFAULT), std::end(PROTECTED_BY_DEFAULT));
    const Target t = recall_target(scene, safe);
    const UnitPlan plan = make_unit_plan("u", now, all_known(), t, PACING);
    EXPECT_EQ(changed(t), (std::vector<std::string>{"/outputs/0/gain", "/outputs/1/gain"}));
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
    scene.scope = {Kind::levels};
    scene.channels = {"/outputs/1"};
    const Target t = recall_target(scene, {});
    EXPECT_EQ(changed(t), std::vector<std::string>{"/outputs/1/gain"});
    EXPECT_TRUE(make_unit_plan("u", now, all_known(), t, PACING).kept.empty());
    // "/outputs/1" is not "/outputs/10...": a channel is matched whole.
    EXPECT_FALSE(in_scope(scene, "/outputs/12/gain"));
    EXPECT_TRUE(in_scope(scene, "/outputs/1/gain"));
}

}  // namespace
}  // namespace d73::plan
