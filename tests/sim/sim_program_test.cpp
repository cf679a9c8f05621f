// d73-sim run as a process, the way later tests and the demo start it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the d73-sim binary as a child process and checks it from outside, by its standard output,
// its TCP port and its exit status. A test starts a Program, takes the port from the line it
// prints, talks to that port with exchange, then sends SIGTERM and collects the status. Program
// owns the child and the read end of its output pipe. Signals must go out before wait_exit, which
// sets pid to -1, a value that kill takes as every process it may signal.
struct Program {
    pid_t pid = -1;
    int out = -1;  // its standard output

    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(D73_BIN_DIR) + "/d73-sim");
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // execv finds the end of the list by this null. The pointers lead into args, which
            // must not change after they are taken.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // With the write end closed here too, the child holds the last one, so reading gives end
        // of file once it exits.
        out = fds[0];
    }
    ~Program() {
        // Still positive only if wait_exit has not run, as when an ASSERT left the test early.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // Takes one byte at a time, so text after the newline stays in the pipe for the next call. The
    // newline is dropped; end of file or a timeout gives what has come so far, perhaps nothing.
    std::string line(double max_s) {
        std::string text;
        const auto end = Clock::now() + std::chrono::duration<double>(max_s);
        while (Clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char c;
            if (::read(out, &c, 1) != 1 || c == '\n') break;
            text += c;
        }
        return text;
    }
    int wait_exit() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Once reaped, the number may go to another process, so the destructor must not signal it.
        pid = -1;
        // Death by a signal gives -1 and so cannot pass for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Returns once `want` bytes are in, the peer closes or 5 s pass. The result may be longer than
// `want`, as a read takes up to 512 bytes, and is empty if the connection fails.
std::vector<std::uint8_t> exchange(int port, const std::vector<std::uint8_t>& request,
                                   std::size_t want, const char* host = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host, &sa.sin_addr);
    std::vector<std::uint8_t> got;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (got.size() < want && Clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
    }
    ::close(fd);
    return got;
}

bool contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// ready, then a keep-alive: greeting, ready reply and a 51-byte meter reply
const std::vector<std::uint8_t> READY_AND_KEEPALIVE = {0x10, 0x02, 0x00, 0x01, 0x01, 0x12,
                                                       0x10, 0x03, 0x13, 0x10, 0x02, 0x00,
                                                       0x01, 0x01, 0x40, 0x10, 0x03, 0x41};
// 0x2B is 43, the command byte and its data; 5 bytes before and 3 after make the 51.
const std::vector<std::uint8_t> METER_REPLY_HEAD = {0x10, 0x02, 0x01, 0x00, 0x2B, 0x40};

TEST(SimProgram, ListensOnAFreePortAnswersAndStopsOnTerm) {
    Program sim({"--port", "0", "--immediate-broadcast"});
    const std::string line = sim.line(10.0);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = std::stoi(line.substr(line.rfind(':') + 1));
    ASSERT_GT(port, 0);

    const auto got = exchange(port, READY_AND_KEEPALIVE, 12 + 10 + 51);
    EXPECT_TRUE(contains(got, METER_REPLY_HEAD));

    ::kill(sim.pid, SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
}

// Several units from one process, each on its own address, each answering for itself.
TEST(SimProgram, ServesARangeOfHosts) {
    Program sim({"--hosts", "127.0.1.1-3", "--port", "0"});
    for (int n = 1; n <= 3; ++n) {
        const std::string host = "127.0.1." + std::to_string(n);
        const std::string line = sim.line(10.0);
        ASSERT_EQ(line.rfind("listening on " + host + ":", 0), 0u) << line;
        // With port 0 each address may get a different port, so it is read afresh from each line.
        const int port = std::stoi(line.substr(line.rfind(':') + 1));
        EXPECT_TRUE(contains(exchange(port, READY_AND_KEEPALIVE, 12 + 10 + 51, host.c_str()),
                             METER_REPLY_HEAD))
            << host;
    }
    ::kill(sim.pid, SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
}

TEST(SimProgram, RefusesANonLoopbackHostAndBadOptions) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--host", "192.168.1.101"},
          std::vector<std::string>{"--host", "localhost"}, std::vector<std::string>{"--port", "x"},
          std::vector<std::string>{"--hosts", "10.0.0.1-3"},
          std::vector<std::string>{"--hosts", "127.0.1.5-2"},
          std::vector<std::string>{"--bogus"}}) {
        SCOPED_TRACE(args.back());
        Program sim(args);
        // A refusal prints nothing on standard output, and the end of file ends the wait early.
        EXPECT_EQ(sim.line(10.0), "");
        EXPECT_NE(sim.wait_exit(), 0);
    }
}

TEST(SimProgram, VersionAndHelpEndAtOnce) {
    Program version({"--version"});
    EXPECT_EQ(version.line(10.0).rfind("d73-sim 0.", 0), 0u);
    EXPECT_EQ(version.wait_exit(), 0);
    // Help must win even when a valid option comes first.
    Program help({"--port", "0", "--help"});
    EXPECT_EQ(help.line(10.0), "usage: d73-sim [options]");
    EXPECT_EQ(help.wait_exit(), 0);
}

}  // namespace
