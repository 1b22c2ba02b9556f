#pragma once
// A virtual X server for the window-system back-ends' tests: Xvfb started on a display number
// it picks itself (reported through -displayfd), no TCP listener, one screen of a chosen size
// and depth, GLX on or off. Tests skip with the reason when no server can be had.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace backend_test {

class Xvfb {
  public:
    struct Options {
        int width = 1280;
        int height = 1024;
        int depth = 24;
        bool glx = true;
    };

    Xvfb() : Xvfb(Options{}) {}
    explicit Xvfb(const Options &opt) { start(opt); }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    /// True when the server runs; otherwise `why()` says what failed.
    bool ok() const { return pid_ > 0 && !name_.empty(); }
    const std::string &why() const { return why_; }
    /// The display name, ":N".
    const std::string &name() const { return name_; }

    static std::string program() {
        for (const char *p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
            if (access(p, X_OK) == 0) return p;
        return {};
    }

  private:
    void start(const Options &opt) {
        const std::string prog = program();
        if (prog.empty()) {
            why_ = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe for -displayfd";
            return;
        }
        const std::string screen = std::to_string(opt.width) + "x" + std::to_string(opt.height) +
                                   "x" + std::to_string(opt.depth);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {prog, "-displayfd", fd, "-nolisten", "tcp", "-noreset",
                                         "-screen", "0", screen,
                                         opt.glx ? "+extension" : "-extension", "GLX"};
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with the test program and holds none of its descriptors (a death
            // test's pipe among them).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            for (int d = 3; d < 1024; d++)
                if (d != fds[1]) close(d);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::vector<char *> av;
            for (auto &a : args) av.push_back(a.data());
            av.push_back(nullptr);
            execv(av[0], av.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            why_ = "fork failed";
            return;
        }
        std::string number;
        struct pollfd pfd = {fds[0], POLLIN, 0};
        for (int waited = 0; waited < 20000;) {
            if (poll(&pfd, 1, 200) <= 0) {
                waited += 200;
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                continue;
            }
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (pid_ <= 0 || number.empty()) {
            why_ = "Xvfb did not start";
            stop();
            return;
        }
        name_ = ":" + number;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string name_;
    std::string why_;
};

}  // namespace backend_test
