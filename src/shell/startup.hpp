#pragma once
// The load: folders, the unit address from the settings file, the session and the HTTP
// application, in that order. Nothing contacts the unit here.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "access/remote_settings.hpp"
#include "osc/osc_server.hpp"
#include "server/app.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"
#include "shell/paths.hpp"

namespace d73::shell {

inline constexpr const char* DSP_HOST_DEFAULT = "192.168.1.101";
inline constexpr const char* APP_TITLE = "Varizi FIR DSP D73";

// The unit address a settings record gives: its non-empty unit_ip text (in canonical form
// when it is a dotted IPv4 address), else the default.
std::string unit_host(const nlohmann::ordered_json& settings);
// The first unit's name: its settings' unit_name, else "Unit 1".
std::string unit_name(const nlohmann::ordered_json& settings);

// The OSC port of a settings record: its whole `osc_port` of 0-65535 (0: no OSC), else
// the default, 9000.
int osc_port(const nlohmann::ordered_json& settings);

struct Application {
    Dirs dirs;
    std::shared_ptr<UnitAddress> address;
    std::unique_ptr<DSPConnection> dsp;
    std::unique_ptr<server::AppContext> ctx;
    std::unique_ptr<server::HttpServer> app;
    access::RemoteSettings remote_settings;  // as the settings file had them at the load
    int osc_port = 0;
    std::unique_ptr<osc::OscServer> osc;
};

std::unique_ptr<Application> load_application(const Dirs& dirs);
// The load from the program's own folders; a failure is told on err as "{program}: {why}"
// and answers null.
std::unique_ptr<Application> load_or_report(std::string_view program, std::ostream& err);

// What both programs do once their port is bound, in this order: the page and the API answer
// from here on (on the returned thread), with the remote listener; the further units connect
// on their own threads; the first unit's handshake runs here, told to progress; then its loops
// and OSC start.
struct Started {
    std::thread serving;
    bool connected = false;
    std::string osc_line;  // start_osc's
};
Started start_and_connect(Application& application,
                          const DSPConnection::HandshakeProgress& progress);

// Starts the keep-alive and the receive loop on background threads that live as long as
// the process.
void start_loops(Application& application);
// Starts the remote listener when the settings file asks for it; a failure is logged and
// shown on the page, and the program runs on loopback alone.
void start_remote(Application& application);
// Starts the further units of the settings file; each connects on its own keep-alive thread,
// all at once.
void start_units(Application& application);
// Starts OSC on its port unless that is 0. Answers the console's line saying where it
// listens, or why it does not; empty when OSC is off.
std::string start_osc(Application& application);
// The program's start or end in the history; the end waits until it is written.
void note_program(Application& application, EventKind kind);

}  // namespace d73::shell
