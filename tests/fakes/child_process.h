#pragma once

// A helper program run beside a test (`sleep` standing in for another serial program), and the
// number of a process that has ended, for lock files left behind.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace dalmora::testing {

class ChildProcess {
public:
    // `program` is looked up on PATH; `input`, when given, is opened as its standard input.
    explicit ChildProcess(std::vector<std::string> arguments, const std::string& input = {}) {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!input.empty()) ::posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDWR | O_NOCTTY, 0);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error("cannot start " + arguments.front());
    }
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A process number that no process has now: one that was used and has ended.
inline pid_t endedProcessNumber() {
    pid_t pid = -1;
    char program[] = "true";
    char* argv[] = {program, nullptr};
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("cannot start true");
    ::waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace dalmora::testing
