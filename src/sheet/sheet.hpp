#pragma once
// A setup sheet: the record of every setting of one or more units (a unit, a preset file or
// the whole show, one section each), as the tables a PDF page and a CSV file both show.
// Values that were not read print "not read", never a number. Pure.

#include <optional>
#include <string>
#include <vector>

#include "prs/preset.hpp"
#include "prs/unread.hpp"

namespace d73::sheet {

inline constexpr const char* NOT_READ = "not read";

enum class Paper { a4, letter };

// Where a section's values were taken from.
enum class From { file, unit, show };

// One unit's settings and where they came from.
struct SheetSection {
    std::string unit_name;  // empty: none given
    std::string address;    // empty for a file, and for a show's unit not bound yet
    std::string role;       // a show's unit only
    From from = From::file;
    bool connected = false;  // for a unit: whether it answered when the sheet was made
    std::string source;      // the file's path (a show's); for a unit, its address
    std::string preset_name;
    Preset preset;
    // The values not read, as places of the page's preset shape ("/inputs/0/gain",
    // "/outputs/2/eq/4", "/outputs/1/xover/hp").
    Unread unread;
};

// A preset file's section.
SheetSection file_section(const std::string& path, const std::string& preset_name,
                          const Preset& preset);
// A unit's section; `address` also names the source.
SheetSection unit_section(const std::string& unit_name, const std::string& address, bool connected,
                          const std::string& preset_name, const Preset& preset, Unread unread = {});
// A show's unit: its settings as the show file at `path` keeps them.
SheetSection show_unit_section(const std::string& path, const std::string& unit_name,
                               const std::string& role, const std::string& address,
                               const std::string& preset_name, const Preset& preset);

struct SheetOptions {
    std::string show;           // the show's name; every footer carries it
    double temperature_c = 20;  // of the air, for delays in metres
    Paper paper = Paper::a4;
    std::string made_at;  // local date and time, as printed
    std::string version;  // of this program
};

struct Sheet {
    SheetOptions options;
    std::vector<SheetSection> sections;
};

// A table: a title, a head and rows of cells, all text.
struct Table {
    std::string title;
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> rows;
    bool labelled_rows = false;  // the first cell names the row (a band, a filter, an output)
};

// The response a channel's plot draws, on the frequency axis of filters.hpp; none when a
// value it rests on was not read.
struct Plot {
    std::vector<double> eq_db;
    std::vector<double> xover_db;  // empty on an input
};

// One channel: its heading, its tables and its plot.
struct ChannelPart {
    std::string label;    // "Input 1"
    std::string heading;  // "Input 1 · Kick"
    std::vector<Table> tables;
    std::optional<Plot> plot;
};

// What one section shows, in page order.
struct SectionContent {
    std::string heading;              // the unit's name, else its address or the file's name
    Table title_block;                // rows of two cells: what, value
    std::vector<std::string> unread;  // the values not read, in words
    std::vector<ChannelPart> channels;
    std::vector<Table> unit_tables;  // routing, mix levels, links
};

// Speed of sound in air at `celsius`, m/s (343.2 at 20 °C). Refuses (std::invalid_argument)
// a temperature that is not finite or outside -40..60 °C.
double speed_of_sound(double celsius);

SectionContent section_content(const SheetSection& section, const SheetOptions& options);

// The positions of a block's link group holding position `pos`: the first mask of the block
// that holds pos and at least one other position (bits beyond the block count for
// nothing); pos alone when none does.
std::vector<int> link_members(const std::vector<unsigned>& masks, int pos);

// A path of the page's preset shape in words: "/outputs/2/eq/4" -> "Output 3 EQ band 5".
std::string unread_words(const std::string& path);

// The value with `decimals` digits after the point, ties to even on the exact binary value;
// never "-0.00".
std::string fixed(double value, int decimals);

}  // namespace d73::sheet
