#pragma once
// Two sets of the unit's settings compared parameter by parameter, in the page's words and
// units. One comparison serves the compare route, the verify of the unit's memory and the
// inspection tool. Pure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/preset.hpp"

namespace d73 {

// Where a parameter lives in the parameter image: `width` bytes from `at`; `bits` picks the
// bits of a flag within a little-endian word (0: the whole field).
struct Spot {
    std::size_t at = 0;
    std::size_t width = 0;
    std::uint16_t bits = 0;
};

// A parameter's value as the page shows it: a switch, a whole number, a number in its unit
// or a text (a name, a table's name); nothing where a side has no value.
using Shown = std::variant<std::monostate, bool, long long, double, std::string>;

struct Difference {
    std::string path;  // "in/1/gain"; empty for what no parameter covers
    std::string what;  // "Input 1 (Vox): Gain"
    Shown a;
    Shown b;
    std::string unit;  // of both values: "dB", "Hz", "ms" or none
    Spot spot;         // image offsets; none for bytes outside the image
};

// Every parameter of the typed preset whose raw value differs, in image order. The channel
// is named by number and by the name side a holds (side b's when a's is empty).
std::vector<Difference> compare_presets(const Preset& a, const Preset& b);

// How much of two buffers laid out as preset files a comparison covers.
enum class Extent {
    file,   // the whole files: magic, preset name, channels, FIR names and block, any tail
    image,  // what the unit's memory holds: preset name, channel blocks and global area
};

// Two buffers laid out as preset files (a unit image goes in behind 14 bytes of padding):
// the parameters that differ, then the preset name, the FIR slot names and the FIR block,
// then every run of differing bytes that no parameter covers ("bytes 1200-1215 not covered
// by any parameter differ"), so that nothing differing goes unreported.
std::vector<Difference> compare_files(ByteView a, ByteView b, Extent extent = Extent::file);

// The reader's refusals of bytes that are no preset file (wrong magic, too short to hold the
// channel blocks and the global area), as PrsError, without decoding the whole record.
void check_preset_bytes(ByteView data);

// A value as a line shows it: a text quoted, a switch "on" or "off", a number in its
// shortest form, followed by the unit; nothing shows as empty.
std::string shown_text(const Shown& value, const std::string& unit);

// A difference as one line of text: "{what}: {a} -> {b}".
std::string difference_line(const Difference& d);

}  // namespace d73
