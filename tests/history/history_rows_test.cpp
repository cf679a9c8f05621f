/*
 * Checks how rows_of turns one UnitEvent into history rows and how utc_text prints a time. Change
 * events carry a frame from the frames builders and a default image as the state before, while
 * events of other kinds may carry a channel or a detail instead. The expected texts count channels
 * from 1, though the frames and events count them from 0.
 */
#include <gtest/gtest.h>

#include "history/history_row.hpp"
#include "protocol/commands.hpp"
#include "server/history_routes.hpp"

namespace d73::test {
namespace {

using history::rows_of;

UnitEvent change(Bytes frame) {
    UnitEvent e;
    e.unit = "127.0.0.1";
    e.source = {Source::page, "tab-1"};
    e.frame = std::move(frame);
    e.before = std::make_shared<const StateImage>();
    return e;
}

TEST(HistoryRows, AChangeGivesARowPerParameterWithItsSource) {
    const auto rows = rows_of(change(frames::set_gain(0, -6.0)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].unit, "127.0.0.1");
    EXPECT_EQ(rows[0].source, "page");
    EXPECT_EQ(rows[0].detail, "tab-1");
    EXPECT_EQ(rows[0].kind, "change");
    EXPECT_EQ(rows[0].path, "in/1/gain");
    EXPECT_EQ(rows[0].what, "Input 1: Gain");
    EXPECT_EQ(rows[0].to, "-6.0");
    EXPECT_EQ(rows[0].units, "dB");
    // A gate sets four values at once.
    EXPECT_GE(rows_of(change(frames::set_gate(0, 50.0, 100.0, 50.0, -60.0))).size(), 3u);
}

TEST(HistoryRows, WhatTheImageDoesNotHoldIsSaidFromTheFrame) {
    struct Case {
        const char* name;
        UnitEvent event;
        const char* what;  // null: no row
    };
    // Channel 2 must come out as "Output 3" and as the path out/3/limiter.
    UnitEvent lamp;
    lamp.kind = EventKind::limiter_on;
    lamp.channel = 2;
    UnitEvent lost;
    lost.kind = EventKind::lost;
    // Starts as a change for its frame, then takes another kind; the row's words come from detail.
    UnitEvent generator = change(frames::set_generator(1, 0));
    generator.kind = EventKind::generator_on;
    generator.detail = "pink noise";
    const Case cases[] = {
        {"recall", change(frames::recall_preset(3)), "Recall preset 3"},
        {"I/O mode", change(frames::set_io_mode(0, 1)), "Input/output mode"},
        {"limiter lamp", lamp, "Output 3: limiter lamp on"},
        {"lost", lost, "Connection lost"},
        {"generator", generator, "Generator: pink noise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rows_of(c.event);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].what, c.what);
    }
    EXPECT_EQ(rows_of(lamp)[0].path, "out/3/limiter");
}

TEST(HistoryRows, TimesAreUtcWithMilliseconds) {
    EXPECT_EQ(history::utc_text(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(history::utc_text(1799113297996), "2027-01-05T01:41:37.996Z");
    // Before the epoch the seconds must round down: -1 ms is second -1 plus 999 ms, not second 0
    // with a remainder of -1.
    EXPECT_EQ(history::utc_text(-1), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace d73::test
