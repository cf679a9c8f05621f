/*
 * Spawns a child whose standard output and error go straight to two files, which out() and err()
 * reread whole on each call, so a test can poll them while the child runs. exited() collects the
 * child without blocking and remembers that it did. stop() relies on that memory, and the
 * destructor calls stop().
 */
#include "process.hpp"

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/eventually.hpp"

extern char** environ;

namespace d73::test {
namespace {

std::string _slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output_dir,
                 const std::map<std::string, std::string>& env) {
    const std::string stem = program.filename().string();
    out_ = output_dir / (stem + ".out");
    err_ = output_dir / (stem + ".err");

    // argv holds bare pointers into these strings, so argv_s must be complete before the loop
    // below and outlive the spawn.
    std::vector<std::string> argv_s{program.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        // Splits at the first '=' only: "A=b=c" gives name "A" and value "b=c".
        if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Runs after the inherited variables so that the caller's value wins for a repeated name.
    for (const auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> env_s;
    for (const auto& [k, v] : merged) env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncated at each start: two children with the same program file name need different output
    // folders.
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program.string());
}

Process::~Process() {
    stop();
}

std::string Process::out() const {
    return _slurp(out_);
}
std::string Process::err() const {
    return _slurp(err_);
}

bool Process::exited(int* status) {
    // Once reaped, the pid may belong to another process, so it is not waited on again.
    if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    if (reaped_ && status) *status = status_;
    return reaped_;
}

void Process::stop() {
    if (pid_ <= 0 || exited()) return;
    ::kill(pid_, SIGTERM);
    if (!eventually([this] { return exited(); }, 5.0)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
}

}  // namespace d73::test
