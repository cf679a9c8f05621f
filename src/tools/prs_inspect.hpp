#pragma once
// The inspection tool's operations: a one-screen summary of a preset file, the byte
// difference of two files, and the whole command line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/prs_parser.hpp"

namespace d73::tools {

std::string summary(const PresetFile& file);

// "EQ flat" or "EQ b1:1000Hz+3.0dB/Peak, ..." for one channel's bands; bit b of
// `bypass_word` bypasses band b+1.
std::string eq_summary(std::span<const EqBand> bands, std::uint16_t bypass_word);

struct ByteDiff {
    std::size_t offset;
    std::optional<std::uint8_t> a;  // nothing where that file has ended
    std::optional<std::uint8_t> b;
};

std::vector<ByteDiff> diff(ByteView a, ByteView b);
std::vector<ByteDiff> diff(const std::filesystem::path& a, const std::filesystem::path& b);
std::string diff_listing(const std::vector<ByteDiff>& diffs);

std::string usage_text();
std::string sheet_usage();  // the sheet's lines of the usage text

// Whether the arguments ask for a sheet (--sheet, --csv).
bool asks_for_sheet(const std::vector<std::string>& args);

// Makes a sheet from the whole command line; returns the exit status. The sheet draws with
// libraries a run of the plain tool should not load, so the program gives its own.
using SheetRunner = std::function<int(const std::vector<std::string>& args)>;

// The whole program: arguments without the program name; returns the exit status.
int prs_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const SheetRunner& sheet = {});

}  // namespace d73::tools
