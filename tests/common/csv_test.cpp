#include <gtest/gtest.h>

#include "common/csv.hpp"

namespace d73::test {
namespace {

// The sheet's CSV and the history's share these cells: a channel name or a history row that a
// spreadsheet would run as a formula must arrive as text.
TEST(CsvField, FieldsAreQuotedAndNeverRunAsFormulas) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Kick", "Kick"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "'=1+2"},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+SUM(A1)", "'+SUM(A1)"},
        {"+1+2", "'+1+2"},
        {"@cmd", "'@cmd"},
        {"-HYPERLINK(1)", "'-HYPERLINK(1)"},
        {"-A1", "'-A1"},
        {"=a,b", "\"'=a,b\""},
        {"-3.00", "-3.00"},
        {"-6.0", "-6.0"},
        {"+6", "+6"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace d73::test
