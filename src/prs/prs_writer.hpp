#pragma once
// The preset writer: a template file loaded whole, patched field by field, saved whole.
// Every byte no setter touches keeps the template's value. Channels are 0-based within
// their kind (inputs 0-3, outputs 0-7), bands 0-based (0-7 inputs, 0-8 outputs); numbers
// outside these are refused. Optional fields are written only when given, in the order
// listed; a failing write stops the call and keeps the earlier writes of that call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/frame.hpp"
#include "prs/preset.hpp"
#include "prs/prs_error.hpp"

namespace d73 {

struct EqBandArgs {
    std::optional<double> gain_db = std::nullopt;
    std::optional<double> freq_hz = std::nullopt;
    std::optional<double> q = std::nullopt;
    std::optional<std::string> type_name = std::nullopt;
    std::optional<double> type_idx =
        std::nullopt;  // truncated toward zero; written after type_name
    std::optional<bool> bypassed = std::nullopt;
};

struct MatrixArgs {
    std::optional<double> db = std::nullopt;
    std::optional<bool> assigned = std::nullopt;
};

struct XoverArgs {
    std::optional<double> hpf_freq = std::nullopt;
    std::optional<std::string> hpf_slope = std::nullopt;
    std::optional<double> lpf_freq = std::nullopt;
    std::optional<std::string> lpf_slope = std::nullopt;
    std::optional<double> hpf_slope_idx = std::nullopt;
    std::optional<double> lpf_slope_idx = std::nullopt;
};

struct GateArgs {
    std::optional<double> threshold_db = std::nullopt;
    std::optional<double> attack_ms = std::nullopt;
    std::optional<double> hold_ms = std::nullopt;
    std::optional<double> release_ms = std::nullopt;
};

struct CompressorArgs {
    std::optional<double> ratio_idx = std::nullopt;
    std::optional<double> threshold_db = std::nullopt;
    std::optional<double> attack_ms = std::nullopt;
    std::optional<double> release_ms = std::nullopt;
    std::optional<double> knee_db = std::nullopt;
    std::optional<double> comp_type = std::nullopt;
};

struct LimiterArgs {
    std::optional<double> threshold_db = std::nullopt;
    std::optional<double> attack_ms = std::nullopt;
    std::optional<double> release_ms = std::nullopt;
    std::optional<double> ratio_idx = std::nullopt;
    std::optional<double> knee_db = std::nullopt;
};

class PrsFile {
  public:
    Bytes buf;

    // Reads the template whole. PrsError "not a ZURO73 .prs file" for a wrong magic, and
    // for a template too short to hold the channel blocks and the global area.
    explicit PrsFile(const std::filesystem::path& template_path);
    // The same checks on a template already in memory.
    static PrsFile from_bytes(Bytes bytes);

    void set_name(bool is_output, int ch, std::string_view utf8_name);
    // The preset's own name: Latin-1, cut to the field's 14 bytes, NUL-padded.
    void set_preset_name(std::string_view utf8_name);
    void set_gain(bool is_output, int ch, double db);
    void set_delay(bool is_output, int ch, double ms);
    void set_polarity(bool is_output, int ch, bool inverted);
    void set_mute(bool is_output, int ch, bool muted);
    void set_eq_band(bool is_output, int ch, int band, const EqBandArgs& args);
    void set_matrix(int out_ch, int in_ch, const MatrixArgs& args);
    void set_xover(int out_ch, const XoverArgs& args);
    void set_gate(int in_ch, const GateArgs& args);
    void set_compressor(int in_ch, const CompressorArgs& args);
    void set_link_mask(bool is_output, int ch, double mask);
    void set_limiter(int out_ch, const LimiterArgs& args);

    // The typed preset the template holds, and every field of one written back into it.
    Preset preset() const;
    void patch(const Preset& preset);

    // Writes the whole buffer through a temporary file renamed over `path`.
    void save(const std::filesystem::path& path) const;

  private:
    struct Unchecked {};
    PrsFile(Bytes bytes, Unchecked);
    static void _check(const Bytes& bytes);

    void _wu16(std::size_t off, long long value);
    void _wbyte(std::size_t off, long long value);
    void _wbyte_masked(std::size_t off, long long value);
    void _set_bit(std::size_t off, long long bit, bool on);
    // The channel number, checked against the count of its kind.
    std::size_t _channel(bool is_output, int ch) const;
    std::size_t _in_channel(int ch) const;
    std::size_t _out_channel(int ch) const;
};

// A value stored in a single byte of a file at `file_offset`; PrsError outside 0-255.
std::uint8_t file_byte(long long value, std::size_t file_offset);

// Writes every decoded field of a preset into `prs` through the setters, as the reader shows
// it; the preset name, link masks, compressor knee and type, limiter ratio and knee stay.
PrsFile& apply_state(PrsFile& prs, const Preset& state);

}  // namespace d73
