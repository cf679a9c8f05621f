// Number, quoted and bytes literal forms, and the JSON dump.

#include <gtest/gtest.h>

#include <limits>

#include "prs/text_forms.hpp"

namespace d73 {
namespace {

// Pins the exact text of the formatters: numbers in shortest, whole and signed form, quoted text,
// byte literals and the JSON dump. Most tests are tables of input and expected string, so a new
// edge case is a new row. The strings are compared literally, down to quote choice, exponent
// digits and the final newline.
TEST(TextForms, ShortestFormReadsBackAndKeepsADecimal) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-3.5, "-3.5"},
        {682.656, "682.656"},
        {-19.9, "-19.9"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {20000.0, "20000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1.0e+16"},
        {1.5e-5, "1.5e-05"},
        {0.0001, "0.0001"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    // Plain notation holds from 0.0001 up to 1e15; 1.5e-5 and 1e16 switch to an exponent of at
    // least two digits.
    for (const auto& [v, text] : cases) EXPECT_EQ(shortest_form(v), text);
}

TEST(TextForms, WholeAndSignedFormsRoundTiesToEven) {
    // 62.5 and 63.5 lie exactly halfway and go to the even 62 and 64. -0.4 rounds to zero and
    // loses its sign.
    const std::vector<std::pair<double, std::string>> whole = {
        {62.5, "62"}, {63.5, "64"}, {1002.4, "1002"},
        {-0.4, "0"},  {-2.5, "-2"}, {20000.0, "20000"}};
    for (const auto& [v, text] : whole) EXPECT_EQ(whole_form(v), text) << v;
    // 5.25 is an exact tie and gives +5.2, while the double nearest 0.05 lies slightly above it
    // and gives +0.1.
    const std::vector<std::pair<double, std::string>> sign = {{0.0, "+0.0"},  {-12.0, "-12.0"},
                                                              {5.25, "+5.2"}, {3.0, "+3.0"},
                                                              {0.05, "+0.1"}, {-0.1, "-0.1"}};
    for (const auto& [v, text] : sign) EXPECT_EQ(signed_form(v), text) << v;
}

TEST(TextForms, QuotedLiteralPicksTheQuoteAndEscapes) {
    // Single quotes are the default; double quotes are used when the text holds a single quote and
    // no double one. With both present, the single quote is escaped. U+00A0 is escaped by code
    // point, \xa0, not by its two UTF-8 bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "''"},
        {"Live 1", "'Live 1'"},
        {"it's", "\"it's\""},
        {"a'b\"c", "'a\\'b\"c'"},
        {"back\\slash", "'back\\\\slash'"},
        {"t\tn\nr\r", "'t\\tn\\nr\\r'"},
        {std::string("\x00\x1f", 2), "'\\x00\\x1f'"},
        {"\x7f\u00a0\u00ad", "'\\x7f\\xa0\\xad'"},
        {"caf\u00e9 \u00a1", "'caf\u00e9 \u00a1'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(quoted_literal(in), out);
}

TEST(TextForms, BytesLiteralEscapesEverythingButPrintableAscii) {
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, "b''"},
        {{'*', 'Z', 0x00, 0x7F, 0x80, 0xFF}, "b'*Z\\x00\\x7f\\x80\\xff'"},
        {{'\'', 'x'}, "b\"'x\""},
        {{'\'', '"'}, "b'\\'\"'"},
        {{'\\', '\t', '\n', '\r'}, "b'\\\\\\t\\n\\r'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(bytes_literal(in), out);
}

TEST(TextForms, JsonDumpIndentsAndEscapesLikeTheToolPrintsIt) {
    // The ordered type keeps "z" ahead of "a"; a plain json object would sort them.
    nlohmann::ordered_json v;
    v["z"] = "caf\u00e9\x7f\x01\"\\\n\t\b\f/";
    v["a"] = nlohmann::ordered_json::array({1, -2, 0.5, true, false, nullptr});
    v["empty_list"] = nlohmann::ordered_json::array();
    v["empty_obj"] = nlohmann::ordered_json::object();
    // A character above U+FFFF must come out as a surrogate pair.
    v["nested"] = {{"x", 20.0}, {"emoji", "\U0001F600"}};
    EXPECT_EQ(dump_json(v),
              "{\n"
              "  \"z\": \"caf\\u00e9\\u007f\\u0001\\\"\\\\\\n\\t\\b\\f/\",\n"
              "  \"a\": [\n"
              "    1,\n"
              "    -2,\n"
              "    0.5,\n"
              "    true,\n"
              "    false,\n"
              "    null\n"
              "  ],\n"
              "  \"empty_list\": [],\n"
              "  \"empty_obj\": {},\n"
              "  \"nested\": {\n"
              "    \"x\": 20.0,\n"
              "    \"emoji\": \"\\ud83d\\ude00\"\n"
              "  }\n"
              "}\n");
}

}  // namespace
}  // namespace d73
