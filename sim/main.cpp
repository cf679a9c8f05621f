// d73-sim: the emulated unit as a program, for the demo and for process-level tests.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "sim/sim_server.hpp"

#ifndef D73_VERSION
// Must stay a string literal, because --version joins it to the program name by literal
// concatenation.
#define D73_VERSION "0"
#endif

namespace {

// Printed on standard output for --help and on standard error after a usage error. It is plain
// text apart from the option chain in main, so a new option or a changed default has to be entered
// in both.
constexpr const char* USAGE = R"(usage: d73-sim [options]

Emulates the loudspeaker processor on a loopback address, one control connection at a time.

  --host ADDR               listen address, 127.x.x.x only (default 127.0.0.1)
  --port N                  listen port, 0 for a free one (default 9761)
  --immediate-broadcast     broadcast the state blocks at once after a recall
  --time-scale X            multiply the unit's own timings by X (default 1)
  -v, --verbose             print every received frame as hex on standard error
  -h, --help                this text
  --version                 the version

Faults:
  --withhold-block0 N       leave block 0 out after each of the next N recalls
  --withhold-block0-polls N polls of block 0 left unanswered after such a recall
                            (default 3, -1 for all until the next recall)
  --lose-within MS          drop a frame that comes less than MS ms after the previous
  --close-after-s S         close each connection S seconds after it opened
  --close-after-frames N    close each connection after N frames
  --refuse                  reset every connection at once
  --never-answer            accept connections and answer nothing
  --reply-delay MS          send every reply MS ms late
  --split-replies N         write replies in pieces of N bytes
  --garbage                 put junk bytes between frames
  --withhold-blocks LIST    answer no request for these state blocks and leave them out of
                            every broadcast (LIST: indices 0-31 split by commas, "5,28")
  --ignore-every N          take every Nth control command without applying it
  --ignore-code C           take every control command of code C (e.g. 0x34) without
                            applying it

Prints "listening on HOST:PORT" once it listens; stops on SIGINT or SIGTERM.
)";

// Ends the process with status 2, while a failure to run the server gives 1. Callers rely on it
// not returning: they go on to use the value they have just checked.
[[noreturn]] void _usage_error(const std::string& message) {
    std::fprintf(stderr, "d73-sim: %s\n%s", message.c_str(), USAGE);
    std::exit(2);
}

// The whole text has to be a number: end == text catches empty or non-numeric text, and *end
// catches a tail, as in "5ms". strtod also accepts "nan", which is the one value unequal to
// itself, so v != v refuses it.
double _number(std::string_view option, const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || v != v)
        _usage_error("bad value for " + std::string(option) + ": " + text);
    return v;
}

// Goes through _number, so "1e3" is accepted as 1000, while "2.5" is refused because the cast
// gives 2.
int _integer(std::string_view option, const char* text) {
    const double v = _number(option, text);
    if (v != static_cast<int>(v))
        _usage_error("bad value for " + std::string(option) + ": " + text);
    return static_cast<int>(v);
}

// "5,28" -> bits 5 and 28.
std::uint32_t _block_list(std::string_view option, const char* text) {
    std::uint32_t bits = 0;
    std::string_view rest = text;
    while (true) {
        // Without a comma, find gives npos and substr takes all that is left, which makes this the
        // last item. An empty item, as after the comma in "5,", is refused in _integer.
        const auto comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        const int block = _integer(option, item.c_str());
        // Checked before the shift, since shifting a 32-bit value by 32 or more, or by a negative
        // count, is undefined.
        if (block < 0 || block > 31) _usage_error("no state block " + item + " (0-31)");
        // "5,28" builds 0x20, then 0x10000020. A block named twice sets the same bit again and
        // changes nothing.
        bits |= 1u << block;
        if (comma == std::string_view::npos) return bits;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

// Reads the options from left to right, so a repeated option keeps its last value, and --help or
// --version ends the run as soon as it is reached. Only after the whole line has been accepted are
// the signals blocked and the server built.
int main(int argc, char** argv) {
    d73::sim::Options options;
    options.port = 9761;
    // A reference, so the faults set through it are part of the options that the server is given.
    auto& f = options.faults;
    for (int k = 1; k < argc; ++k) {
        const std::string_view a = argv[k];
        // Takes the word after the option and moves k onto it, so the loop's own step then passes
        // over it. With "--port 80", k goes from the option to "80" and the next turn starts
        // behind that. It must be called just once per option, as a second call would take another
        // word.
        auto value = [&]() -> const char* {
            if (k + 1 >= argc) _usage_error(std::string(a) + " needs a value");
            return argv[++k];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--version") {
            std::puts("d73-sim " D73_VERSION);
            return 0;
        } else if (a == "-v" || a == "--verbose") {
            options.verbose = true;
        } else if (a == "--host") {
            options.host = value();
        } else if (a == "--port") {
            options.port = _integer(a, value());
            // 0 passes on purpose, as the request for a free port.
            if (options.port < 0 || options.port > 65535) _usage_error("port out of range");
        } else if (a == "--immediate-broadcast") {
            options.immediate_broadcast = true;
        } else if (a == "--time-scale") {
            options.time_scale = _number(a, value());
            if (!(options.time_scale > 0)) _usage_error("time scale must be above 0");
        } else if (a == "--withhold-block0") {
            f.withhold_block0_recalls = _integer(a, value());
        } else if (a == "--withhold-block0-polls") {
            // Negative numbers are let through because -1 has a meaning here.
            f.withhold_block0_polls = _integer(a, value());
        } else if (a == "--lose-within") {
            f.lose_within_ms = _integer(a, value());
        } else if (a == "--close-after-s") {
            // Read as a fraction, so 0.5 closes after half a second; the millisecond options take
            // whole numbers only.
            f.close_after_s = _number(a, value());
        } else if (a == "--close-after-frames") {
            f.close_after_frames = _integer(a, value());
        } else if (a == "--refuse") {
            f.refuse_connections = true;
        } else if (a == "--never-answer") {
            f.never_answer = true;
        } else if (a == "--reply-delay") {
            f.reply_delay_ms = _integer(a, value());
        } else if (a == "--split-replies") {
            f.split_reply_bytes = _integer(a, value());
        } else if (a == "--garbage") {
            f.garbage_between_frames = true;
        } else if (a == "--withhold-blocks") {
            f.unanswered_blocks = _block_list(a, value());
        } else if (a == "--ignore-every") {
            f.ignore_every = _integer(a, value());
            if (f.ignore_every < 0) _usage_error("--ignore-every needs 0 or more");
        } else if (a == "--ignore-code") {
            const char* text = value();
            char* end = nullptr;
            // Base 0 lets the prefix choose the base: 0x34 and 52 are the same code, and a leading
            // 0 means octal, so 010 is 8. The range is checked on the long, before it is narrowed
            // to int.
            const long code = std::strtol(text, &end, 0);
            if (end == text || *end != '\0' || code < 0 || code > 255)
                _usage_error("bad value for --ignore-code: " + std::string(text));
            f.ignore_code = static_cast<int>(code);
        } else {
            _usage_error("unknown option " + std::string(a));
        }
    }

    // Threads started below inherit the blocked signals; only sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Has to come before the server is constructed, because a thread takes its signal mask from
    // the thread that creates it. A stop signal that arrives during start-up stays pending, and
    // the sigwait below picks it up.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        d73::sim::SimServer server(options);
        // The port is asked of the server, since options.port may be 0 and would not tell a caller
        // where to connect.
        std::printf("listening on %s:%d\n", options.host.c_str(), server.port());
        // Standard output is normally block-buffered when it goes to a pipe. Without the flush, a
        // program waiting for this line would not see it while main sits in sigwait.
        std::fflush(stdout);
        int sig = 0;
        // Holds the main thread here until either signal comes. Which one it was makes no
        // difference, as both lead to the same stop and status 0.
        sigwait(&stop_signals, &sig);
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "d73-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
