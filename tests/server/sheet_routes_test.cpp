// GET /api/sheet against the emulator: the live unit's values, values the unit never sent,
// a unit never read, every unit of the list, and refused queries.

#include <gtest/gtest.h>

#include <thread>

#include "../session/sim_fixture.hpp"
#include "../sheet/sheet_expect.hpp"
#include "prs/file_bytes.hpp"
#include "prs/prs_writer.hpp"
#include "rig/show_files.hpp"
#include "server/unit_registry.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

// The CSV's values by unit address, channel, table, row and setting.
std::map<std::vector<std::string>, std::string> values(const std::string& csv) {
    std::map<std::vector<std::string>, std::string> out;
    const auto records = read_csv(csv);
    // Record 0 is the header line. The unit's name in column 1 is not part of the key, so two
    // records alike in address, channel, table, row and setting would leave only the later value.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& rec = records[r];
        if (rec[4] != "Values not read") out[{rec[2], rec[3], rec[4], rec[5], rec[6]}] = rec[7];
    }
    return out;
}

// The value column of the lines that values() leaves out, each naming a group of settings such as
// "Input 1 compressor". The header needs no skipping, since its table column does not hold the
// text looked for.
std::vector<std::string> not_read_list(const std::string& csv) {
    std::vector<std::string> out;
    for (const auto& rec : read_csv(csv))
        if (rec[4] == "Values not read") out.push_back(rec[7]);
    return out;
}

TEST(SheetRoute, AnswersTheLiveUnitsValuesAsCsvAndPdf) {
    Stack s(true);
    ASSERT_EQ(s.post_ok("/api/gain", json{{"channel", 0}, {"db", -6}})["ok"], true);
    // Channel numbers count the inputs first: 0 is Input 1 and 4 is Output 1, which is where the
    // 10 ms is looked up below.
    ASSERT_EQ(s.post_ok("/api/delay", json{{"channel", 4}, {"ms", 10}})["ok"], true);
    const auto csv = s.get("/api/sheet?format=csv&show=Arena%20Tour&temperature=30");
    ASSERT_TRUE(csv);
    ASSERT_EQ(csv->status, 200) << csv->body;
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    const std::string disposition = csv->get_header_value("Content-Disposition");
    // rfind with position 0 tests for a prefix. A single unit's file is named by its address even
    // though the query gives a show; the part between the address and the extension is left
    // unchecked.
    EXPECT_EQ(disposition.rfind("attachment; filename=\"D73 sheet 127.0.0.1 ", 0), 0u)
        << disposition;
    EXPECT_EQ(disposition.substr(disposition.size() - 5), ".csv\"");
    const auto v = values(csv->body);
    // the unit is named as everywhere else: its name in the Unit column, beside its address
    const auto records = read_csv(csv->body);
    ASSERT_GT(records.size(), 1u);
    EXPECT_EQ(records[1][1], "Unit 1");
    EXPECT_EQ(v.at({"127.0.0.1", "Input 1", "Channel", "", "Gain (dB)"}), "-6.00");
    EXPECT_EQ(v.at({"127.0.0.1", "Output 1", "Channel", "", "Delay (ms)"}), "10.000");
    EXPECT_EQ(v.at({"127.0.0.1", "", "Sheet", "Values from", "Value"}), "the unit at 127.0.0.1");
    EXPECT_EQ(v.at({"127.0.0.1", "", "Sheet", "Air temperature (°C)", "Value"}), "30.0");
    EXPECT_EQ(v.at({"127.0.0.1", "", "Sheet", "Show", "Value"}), "Arena Tour");
    EXPECT_EQ(v.at({"127.0.0.1", "", "Sheet", "Unit connected", "Value"}), "yes");
    EXPECT_EQ(not_read_list(csv->body), std::vector<std::string>{});

    // Without a format the route answers a PDF, and the address of the live unit is accepted as
    // the unit.
    const auto pdf = s.get("/api/sheet?unit=127.0.0.1");
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(pdf->body.rfind("%PDF-", 0), 0u);

    // A unit lost since: its values as last read, and the sheet says so.
    s.dsp().disconnect();
    const auto lost = s.get("/api/sheet?format=csv");
    ASSERT_TRUE(lost);
    ASSERT_EQ(lost->status, 200);
    const auto w = values(lost->body);
    EXPECT_EQ(w.at({"127.0.0.1", "", "Sheet", "Unit connected", "Value"}),
              "no: the values as last read");
    EXPECT_EQ(w.at({"127.0.0.1", "Input 1", "Channel", "", "Gain (dB)"}), "-6.00");

    // One wrong value per query. 90 is a number but out of range, and nan is the subtle one:
    // number parsers commonly accept it, and every comparison with it is false, so a range check
    // written as two "outside" tests would let it pass.
    for (const char* query : {"format=xls", "temperature=hot", "temperature=90", "paper=a3",
                              "scope=rig", "temperature=nan"}) {
        const auto r = s.get(std::string("/api/sheet?") + query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << query << ": " << r->body;
    }
}

// Request threads draw sheets side by side, each a whole document.
TEST(SheetRoute, SheetsDrawnAtOnceAreEachWhole) {
    Stack s(true);
    std::vector<std::string> bodies(3);
    {
        // The jthreads join when this block ends, so all the bodies are complete before they are
        // read below. The vector is never resized, which keeps the references held by the threads
        // valid.
        std::vector<std::jthread> askers;
        for (auto& body : bodies)
            askers.emplace_back([&s, &body] {
                // A failed request leaves its string empty, and the checks after the join then
                // fail on the test's own thread.
                if (const auto r = s.get("/api/sheet?format=pdf"); r && r->status == 200)
                    body = r->body;
            });
    }
    for (const auto& body : bodies) {
        EXPECT_EQ(body.rfind("%PDF-", 0), 0u);
        // The end marker of a PDF. Together with the signature at the start it shows that the
        // document was not cut short.
        EXPECT_NE(body.find("%%EOF"), std::string::npos);
    }
}

TEST(SheetRoute, ValuesTheUnitNeverSentPrintNotRead) {
    auto options = sim_options(false);
    // A mask with one bit per block, so a single block goes unanswered. Input 1's name and input
    // 2's gain lie in other blocks and must still print their values.
    options.faults.unanswered_blocks = 1u << 2;  // input 1's compressor and gain
    sim::SimServer sim(options);
    // The session is pointed at the emulator with the fault, not at the one the Stack makes for
    // itself. The handshake is left to the request below, which must succeed even with a block
    // missing.
    Stack s(false, sim.port());
    ASSERT_EQ(s.post_ok("/api/connect", json())["ok"], true);
    const auto r = s.get("/api/sheet?format=csv");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const auto v = values(r->body);
    EXPECT_EQ(v.at({"127.0.0.1", "Input 1", "Compressor", "", "Ratio"}), sheet::NOT_READ);
    EXPECT_EQ(v.at({"127.0.0.1", "Input 1", "Channel", "", "Gain (dB)"}), sheet::NOT_READ);
    EXPECT_EQ(v.at({"127.0.0.1", "Input 1", "Channel", "", "Name"}), "IN 1");
    EXPECT_EQ(v.at({"127.0.0.1", "Input 2", "Channel", "", "Gain (dB)"}), "0.00");
    const auto listed = not_read_list(r->body);
    // The gap is also named in the sheet's own list, besides the marks at the single values.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Input 1 compressor"), listed.end());
}

TEST(SheetRoute, AUnitNeverReadIsRefusedAloneAndInAShowHasNothingButNotRead) {
    // Nothing listens on the unused port, so no settings can ever be read. The setup function puts
    // the unit list on the context before the server is made from it.
    Stack s(false, unused_port(), Timing::real().scaled(SCALE), [](server::AppContext& ctx) {
        ctx.units = std::make_shared<server::UnitRegistry>(ctx.dsp.timing(), ctx.address->port());
    });
    const auto alone = s.get("/api/sheet?format=csv");
    ASSERT_TRUE(alone);
    // Asked for alone, an unread unit is a conflict. In the sheet of all units below, the same
    // unit is no error and the answer is 200.
    EXPECT_EQ(alone->status, 409);
    EXPECT_EQ(json::parse(alone->body)["error"],
              "the settings of the unit at 127.0.0.1 have not been read yet");

    // The show's name gives the file's, without what a header or a path could take apart.
    const auto all = s.get("/api/sheet?format=csv&scope=all&show=Fest%2F%22iv%0D%0Aal%22");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->status, 200) << all->body;
    // The query decodes to Fest, a slash, a quote, iv, a carriage return and line feed, al and a
    // quote. Dropping those characters leaves Festival; a kept quote would end the file name
    // early, and a kept line break would end the header line.
    EXPECT_NE(all->get_header_value("Content-Disposition").find("D73 sheet Festival "),
              std::string::npos);
    for (const auto& [key, value] : values(all->body)) {
        // key[2] is the table. The Sheet table describes the document and the unit's connection,
        // which are known without any reading.
        if (key[2] == "Sheet") continue;
        // A row's label (a band, a filter) stands; every value is not read.
        EXPECT_EQ(value, sheet::NOT_READ)
            << key[1] << " " << key[2] << " " << key[3] << " " << key[4];
    }
}

TEST(SheetRoute, AShowHasASectionForEveryListedUnit) {
    Stack s(true, 0, Timing::real().scaled(SCALE), [](server::AppContext& ctx) {
        ctx.units = std::make_shared<server::UnitRegistry>(ctx.dsp.timing(), ctx.address->port());
    });
    sim::Options options = sim_options();
    options.host = "127.0.0.2";
    // The unit list is built with one port for all its units, so the second emulator must use the
    // first one's port number. Only a different loopback address lets both listen at once.
    options.port = s.sim().port();
    sim::SimServer second(options);
    ASSERT_EQ(s.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["ok"], true);
    // The add request does not show that the handshake is over, so the list is polled until the
    // new unit, second after the live one, reports itself connected.
    ASSERT_TRUE(eventually(
        [&] {
            const auto units = s.get_ok("/api/units")["units"];
            return units.size() == 2 && units[1]["state"] == "connected";
        },
        30));
    // The unit field sends the edit to the second unit. The first unit's input 2 is checked below
    // to still read 0.00, which would fail if the edit had gone to the live one.
    ASSERT_EQ(s.post_ok("/api/gain", json{{"channel", 1}, {"db", -3}, {"unit", "127.0.0.2"}})["ok"],
              true);
    const auto r = s.get("/api/sheet?format=csv&scope=all");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const auto v = values(r->body);
    EXPECT_EQ(v.at({"127.0.0.2", "Input 2", "Channel", "", "Gain (dB)"}), "-3.00");
    EXPECT_EQ(v.at({"127.0.0.1", "Input 2", "Channel", "", "Gain (dB)"}), "0.00");
    const auto both = s.get("/api/sheet?format=csv&scope=all&unit=127.0.0.2");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->status, 400) << "every unit, or the one named, not both";
    const auto one = s.get("/api/sheet?unit=127.0.0.2&format=csv");
    ASSERT_TRUE(one);
    // The first unit's key must be absent altogether, not merely hold another value.
    EXPECT_EQ(values(one->body).count({"127.0.0.1", "Input 2", "Channel", "", "Gain (dB)"}), 0u);
}

// A saved show's units, by name only from the shows folder; the live unit plays no part.
TEST(SheetRoute, AShowFileHasASectionForEachOfItsUnitsAndABadOneIsRefused) {
    // The live unit is connected and read, so that its absence from the show's sheet is the
    // route's choice and not a lack of values.
    Stack s(true);
    const Bytes seed =
        read_file_bytes(std::filesystem::path(D73_SOURCE_DIR) / "resources" / "00_base.prs");
    PrsFile mains = PrsFile::from_bytes(seed);
    // The false selects the inputs and 0 the first of them: the sheet must print -3.50 at Input 1
    // of Mains L, while Sub 1, made from the unchanged seed, keeps 0.00.
    mains.set_gain(false, 0, -3.5);
    rig::Show show;
    show.units.push_back({"u1", "Mains L", "mains", "127.0.1.1", mains.buf});
    // A unit of a show may have no address; its sheet then prints "no address" in that row.
    show.units.push_back({"u2", "Sub 1", "subs", std::nullopt, seed});
    rig::write_show(s.ctx().data_dir, "Arena 2027", show);

    const auto r = s.get("/api/sheet?format=csv&show_file=Arena%202027");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_NE(r->get_header_value("Content-Disposition").find("D73 sheet Arena 2027 "),
              std::string::npos);
    // Keyed by the unit's name in column 1 where values() uses the address, because Sub 1 has
    // none.
    std::map<std::vector<std::string>, std::string> v;
    const auto records = read_csv(r->body);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const auto& rec = records[i];
        EXPECT_EQ(rec[0], "Arena 2027") << "the show's name on every line";
        EXPECT_NE(rec[1], "127.0.0.1") << "no section of the live unit";
        v[{rec[1], rec[3], rec[4], rec[5], rec[6]}] = rec[7];
    }
    EXPECT_EQ(v.at({"Mains L", "Input 1", "Channel", "", "Gain (dB)"}), "-3.50");
    EXPECT_EQ(v.at({"Mains L", "", "Sheet", "Address", "Value"}), "127.0.1.1");
    EXPECT_EQ(v.at({"Sub 1", "Input 1", "Channel", "", "Gain (dB)"}), "0.00");
    EXPECT_EQ(v.at({"Sub 1", "", "Sheet", "Role", "Value"}), "subs");
    EXPECT_EQ(v.at({"Sub 1", "", "Sheet", "Address", "Value"}), "no address");

    // A show title may go with show_file, unlike scope and unit, which are refused below.
    const auto pdf = s.get("/api/sheet?show_file=Arena%202027&show=Tour");
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->status, 200) << pdf->body;
    EXPECT_EQ(pdf->body.rfind("%PDF-", 0), 0u);

    { std::ofstream(rig::show_path(s.ctx().data_dir, "Foreign")) << "{\"format\": \"other\"}"; }
    // A valid show outside the shows folder. As its content is good, the refusal of ../outside can
    // only come from the name.
    std::ofstream(s.ctx().data_dir / "outside.d73show") << rig::show_text(show);
    const struct {
        std::string query;
        int status;
        std::string error;
    } refusals[] = {
        {"show_file=..%2Foutside", 400, "show_file: not a show's name: ../outside"},
        {"show_file=.hidden", 400, "show_file: not a show's name: .hidden"},
        {"show_file=", 400, "show_file: not a show's name: "},
        {"show_file=Missing", 404, "no show named 'Missing'"},
        {"show_file=Foreign", 422, "the show 'Foreign' cannot be read: not a show file"},
        {"show_file=Arena%202027&scope=all", 400,
         "show_file names the units: no scope and no unit with it"},
        {"show_file=Arena%202027&unit=127.0.0.1", 400,
         "show_file names the units: no scope and no unit with it"},
    };
    // The statuses tell the cases apart: 400 for a name or combination that is not allowed, 404
    // for a proper name with no file, 422 for a file that is there but is not a show.
    for (const auto& bad : refusals) {
        const auto got = s.get("/api/sheet?" + bad.query);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, bad.status) << bad.query << ": " << got->body;
        // A bad field is answered as text; a show not found or not readable as JSON.
        const std::string error =
            bad.status == 400 ? got->body : json::parse(got->body)["error"].get<std::string>();
        // The table holds the messages without the "api_sheet: " that starts each 400 answer, so
        // it is added here for those alone.
        EXPECT_EQ(error, bad.status == 400 ? "api_sheet: " + bad.error : bad.error) << bad.query;
    }
}

}  // namespace
}  // namespace d73::test
