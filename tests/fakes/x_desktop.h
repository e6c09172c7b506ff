#pragma once

// A screen of the test's own: Xvfb on a display it picks itself (told through -displayfd, so
// that tests run side by side never share one), and xdotool to move the pointer, click and type
// there the way a person's mouse and keyboard do: the X server delivers each event to the window
// under the pointer or with the focus, and Qt takes it from there like any other. No window
// manager runs there: a click first gives the window under the pointer the keyboard focus, as a
// click-to-focus window manager does.
//
// The screen has to be up before the QApplication is made: main() makes the desktop, points
// QT_QPA_PLATFORM and DISPLAY at it, then makes the application. Where Xvfb or xdotool is
// missing, up() is false and whyNot() says why, for the tests' skip message.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPoint>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dalmora::testing {

class XDesktop {
public:
    XDesktop() {
        if (!onPath("Xvfb") || !onPath("xdotool")) {
            whyNot_ = "no X server for the test: Xvfb and xdotool are needed (scripts/install-deps.sh installs them)";
            return;
        }
        int ready[2];
        if (::pipe(ready) != 0) {
            whyNot_ = "no pipe for Xvfb";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end first: the pipe's ends may be the very number the write end goes to.
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(kReadyFd), "-screen", "0", "1600x1200x24",
                                      "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (spawned != 0) {
            server_ = -1;
            ::close(ready[0]);
            whyNot_ = "Xvfb did not start";
            return;
        }
        // The display number, a line, once the server takes clients.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        while (::poll(&wait, 1, 10000) > 0) {
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(ready[0]);
        if (number.empty()) {
            whyNot_ = "Xvfb did not tell its display";
            return;
        }
        display_ = ":" + number;
    }

    ~XDesktop() {
        if (server_ <= 0) return;
        ::kill(server_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(server_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (::waitpid(server_, &status, WNOHANG) == 0) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, &status, 0);
        }
    }
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    [[nodiscard]] bool up() const { return !display_.empty(); }
    [[nodiscard]] const std::string& whyNot() const { return whyNot_; }
    [[nodiscard]] const std::string& display() const { return display_; }

    // One xdotool command on this screen; true when it ran and succeeded. `output` gets what it
    // printed.
    bool xdotool(const std::vector<std::string>& words, std::string* output = nullptr) const {
        std::vector<std::string> args{"xdotool"};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"DISPLAY=" + display_};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int printed[2];
        if (::pipe(printed) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, printed[0]);
        posix_spawn_file_actions_adddup2(&actions, printed[1], STDOUT_FILENO);
        pid_t child = -1;
        const int spawned = ::posix_spawnp(&child, "xdotool", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(printed[1]);
        std::string text;
        char buffer[256];
        for (ssize_t got = 0; spawned == 0 && (got = ::read(printed[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(printed[0]);
        if (spawned != 0) return false;
        int status = 0;
        ::waitpid(child, &status, 0);
        if (output != nullptr) *output = text;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The pointer to `at` of `widget` (its own coordinates), then a click of the left button, or
    // two quick ones.
    bool click(const QWidget* widget, QPoint at) const { return clickTimes(widget, at, 1); }
    bool doubleClick(const QWidget* widget, QPoint at) const { return clickTimes(widget, at, 2); }
    // Keys by their X names ("Return", "ctrl+a", "Delete"), one after the other.
    bool key(const std::string& keys) const { return xdotool({"key", "--delay", "30", keys}); }
    // Text typed character by character.
    bool type(const std::string& text) const { return xdotool({"type", "--delay", "30", text}); }

private:
    static constexpr int kReadyFd = 3;

    static bool onPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= folders.size()) {
            const std::size_t end = folders.find(':', start);
            const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return false;
    }

    bool clickTimes(const QWidget* widget, QPoint at, int times) const {
        const QPoint screen = widget->mapToGlobal(at);
        return xdotool({"mousemove", "--sync", std::to_string(screen.x()), std::to_string(screen.y())}) &&
               focusUnderPointer() && xdotool({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
    }

    bool focusUnderPointer() const {
        std::string location;
        if (!xdotool({"getmouselocation", "--shell"}, &location)) return false;
        const std::size_t at = location.find("WINDOW=");
        if (at == std::string::npos) return false;
        const std::string window = location.substr(at + 7, location.find('\n', at) - at - 7);
        return xdotool({"windowfocus", "--sync", window});
    }

    pid_t server_ = -1;
    std::string display_;
    std::string whyNot_;
};

}  // namespace dalmora::testing
