#pragma once
// A program run as a child process with its output captured in files; stopped by its
// own pid when the test ends.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace d73::test {

class Process {
  public:
    Process(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& output_dir,
            const std::map<std::string, std::string>& env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    std::string out() const;
    std::string err() const;
    // True once the program ended; its exit status in *status.
    bool exited(int* status = nullptr);
    void stop();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::filesystem::path out_, err_;
};

}  // namespace d73::test
