/*
 * Turns a preset's JSON record into the text cells a sheet should hold, and parses CSV text back
 * into fields, so that a test can compare the two as strings. expected_rows walks the inputs and
 * then the outputs, formats the values through decimals, whole and yes_no, and files each row of
 * cells under a channel, table and row key. Tables of the whole unit carry an empty channel and
 * use the channel's label as the row. read_csv knows nothing of those tables: it checks the form
 * of the text and leaves the meaning of the columns to its caller. The functions share no state
 * and need no order of calls.
 */
#pragma once
// What a sheet must show, made from the reader's JSON record of the same preset (a decoding
// apart from the sheet's own), and a strict CSV reader to read the sheet back.

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "sheet/sheet.hpp"

namespace d73::test {

// Sets these four fields and leaves the rest of SheetOptions at its defaults; the fixed version
// keeps the expected text independent of the build.
inline sheet::SheetOptions options(const std::string& show, double celsius = 20,
                                   const std::string& made_at = "") {
    sheet::SheetOptions o;
    o.show = show;
    o.temperature_c = celsius;
    o.made_at = made_at;
    o.version = "0.1";
    return o;
}

// Channel, table, row: the cells of that row, by setting.
using SheetKey = std::tuple<std::string, std::string, std::string>;
using SheetRows = std::map<SheetKey, std::vector<std::pair<std::string, std::string>>>;

// The precision comes in through the asterisk, so decimals(-3.5, 2) gives "-3.50". The buffer
// holds 63 characters and the terminator; snprintf cuts longer text rather than overrun it.
inline std::string decimals(double v, int n) {
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", n, v);
    return t;
}

// Callers pass JSON values straight in; the library converts them to bool and throws if the value
// is not a boolean.
inline std::string yes_no(bool b) {
    return b ? "yes" : "no";
}

// A fraction would be dropped, not rounded, so this suits the record's integer fields; a string or
// null throws.
inline std::string whole(const nlohmann::ordered_json& v) {
    return std::to_string(v.get<long long>());
}

// Every row of every channel table and of the unit's tables (routing, mix levels, links),
// by the record. Delays in metres are left out: they depend on the temperature.
inline SheetRows expected_rows(const nlohmann::ordered_json& record) {
    SheetRows rows;
    const auto add = [&](const std::string& ch, const std::string& table, const std::string& row,
                         std::vector<std::pair<std::string, std::string>> cells) {
        // The braces build the tuple key. Assigning through the index means a repeated key
        // replaces the earlier row instead of adding to it.
        rows[{ch, table, row}] = std::move(cells);
    };
    // Inputs and outputs share these two tables, so a setting added here is expected of both.
    const auto channel = [&](const nlohmann::ordered_json& c, const std::string& label) {
        add(label, "Channel", "",
            {{"Name", c["name"]},
             {"Gain (dB)", decimals(c["gain_db"], 2)},
             {"Mute", yes_no(c["muted"])},
             {"Polarity", c["polarity_180"].get<bool>() ? "inverted" : "normal"},
             {"Delay (ms)", decimals(c["delay_ms"], 3)}});
        // The row is named by the band number in the record, not by the loop's position.
        for (const auto& b : c["eq_bands"])
            add(label, "EQ", whole(b["band"]),
                {{"Type", b["type"]},
                 {"Frequency (Hz)", decimals(b["freq_hz"], 1)},
                 {"Gain (dB)", decimals(b["gain_db"], 1)},
                 {"Q", decimals(b["q"], 2)},
                 {"Bypassed", yes_no(b["bypassed"])}});
    };
    // The record's arrays count from 0 and the labels from 1: inputs[0] becomes "Input 1".
    for (std::size_t i = 0; i < record["inputs"].size(); ++i) {
        const auto& c = record["inputs"][i];
        const std::string label = "Input " + std::to_string(i + 1);
        channel(c, label);
        const auto& g = c["gate"];
        add(label, "Gate", "",
            {{"Active", yes_no(g["active"])},
             {"Threshold (dB)", decimals(g["threshold_db"], 1)},
             {"Attack (ms)", whole(g["attack_ms"])},
             {"Hold (ms)", whole(g["hold_ms"])},
             {"Release (ms)", whole(g["release_ms"])}});
        const auto& k = c["compressor"];
        add(label, "Compressor", "",
            {{"Active", yes_no(k["active"])},
             {"Type", k["type"]},
             {"Ratio", k["ratio"]},
             {"Threshold (dB)", decimals(k["threshold_db"], 1)},
             {"Attack (ms)", whole(k["attack_ms"])},
             {"Release (ms)", whole(k["release_ms"])},
             {"Knee (dB)", whole(k["knee_db"])}});
        // The label moves from the channel place to the row place here, because the links form one
        // table for the unit.
        add("", "Links", label, {{"Link mask", whole(c["link_mask"])}});
    }
    for (std::size_t j = 0; j < record["outputs"].size(); ++j) {
        const auto& c = record["outputs"][j];
        const std::string label = "Output " + std::to_string(j + 1);
        channel(c, label);
        const auto& x = c["xover"];
        add(label, "Crossover", "High-pass",
            {{"On", yes_no(x["hpf_enabled"])},
             {"Slope", x["hpf_slope"]},
             {"Frequency (Hz)", decimals(x["hpf_freq_hz"], 1)}});
        add(label, "Crossover", "Low-pass",
            {{"On", yes_no(x["lpf_enabled"])},
             {"Slope", x["lpf_slope"]},
             {"Frequency (Hz)", decimals(x["lpf_freq_hz"], 1)}});
        const auto& l = c["limiter"];
        add(label, "Limiter", "",
            {{"Active", yes_no(l["active"])},
             {"Threshold (dB)", decimals(l["threshold_db"], 1)},
             {"Attack (ms)", whole(l["attack_ms"])},
             {"Release (ms)", whole(l["release_ms"])},
             {"Ratio", l["ratio"]},
             {"Knee (dB)", whole(l["knee_db"])}});
        // An output makes one row in each table, with one cell per input. from_input is used as it
        // stands, without adding 1 as the labels do.
        std::vector<std::pair<std::string, std::string>> routing, mix;
        for (const auto& m : c["matrix_mix"]) {
            const std::string in = "Input " + whole(m["from_input"]);
            routing.push_back({in, m["assigned"].get<bool>() ? "on" : "off"});
            mix.push_back({in, decimals(m["db"], 2)});
        }
        add("", "Routing", label, routing);
        add("", "Mix levels (dB)", label, mix);
        add("", "Links", label, {{"Link mask", whole(c["link_mask"])}});
    }
    return rows;
}

// RFC 4180, strictly: CRLF after every record, quotes only around a whole field, every
// record as wide as the first. Throws std::runtime_error on anything else.
inline std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    // Captures i by reference, so the message gives the byte reached when the fault was found.
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("CSV at byte " + std::to_string(i) + ": " + why);
    };
    // Each turn reads one field and the separator after it. Empty text gives no records and no
    // error.
    while (i < text.size()) {
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) fail("unterminated quote");
                if (text[i] == '"') {
                    // Two quotes inside a quoted field stand for one: "a""b" reads as a"b. Looking
                    // ahead tells this pair from the closing quote.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        // Steps past the closing quote, so that the checks below see what follows;
                        // any character but a comma or CRLF there is refused.
                        ++i;
                        break;
                    }
                } else {
                    field += text[i];
                }
            }
        } else {
            // Stops at a lone CR or LF too, leaving it for the line end check to refuse.
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') fail("a quote inside an unquoted field");
                field += text[i++];
            }
        }
        // This must come before text[i] is read below. For example "a,b" without a line end fails
        // here at byte 3.
        if (i >= text.size()) fail("no CRLF after the last record");
        record.push_back(std::move(field));
        // A moved-from string has no specified content, so it is cleared before the next field is
        // appended.
        field.clear();
        if (text[i] == ',') {
            ++i;
            continue;
        }
        // When a single CR ends the text, compare sees one character against two and still reports
        // a difference.
        if (text.compare(i, 2, "\r\n") != 0) fail("a line end that is not CRLF");
        i += 2;
        // The first record sets the width, which for a sheet is that of the header.
        if (!records.empty() && record.size() != records.front().size())
            fail("a record of " + std::to_string(record.size()) + " fields");
        records.push_back(std::move(record));
        record.clear();
    }
    return records;
}

}  // namespace d73::test
