// Running a function of the caller in a forked child with its output captured, and the test
// whether the process runs interactively.

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/process.h>
#include <zu/vls.h>

#include <chrono>

namespace {

constexpr int kSignalled = 1067;

// One capture: the read end of a pipe and the string that receives what arrives on it.
struct Capture {
    int rd = -1;
    int wr = -1;
    zu_vls *text = nullptr;

    bool open() const { return rd >= 0; }
    void close_read() {
        if (rd >= 0) close(rd);
        rd = -1;
    }
    void close_write() {
        if (wr >= 0) close(wr);
        wr = -1;
    }
};

bool ready_now(int fd) {
    struct pollfd pfd = {fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Reads what is ready on the capture's pipe into its string; end of file or a hard read error
// closes the pipe for good.
void drain(Capture &cap) {
    char chunk[1024];
    do {
        ssize_t got = read(cap.rd, chunk, sizeof chunk);
        if (got > 0) {
            zu_vls_strncat(cap.text, chunk, static_cast<size_t>(got));  // as text, up to a NUL
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        cap.close_read();
        return;
    } while (ready_now(cap.rd));
}

// Kills the child's group and collects it, for the failure path.
void kill_and_collect(int pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int64_t elapsed_us(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace

int zu_process_func(struct zu_process_result *result, int (*func)(void *), void *data, int timeout,
                    int opts) {
    if (!func) return -1;
    if (result) {
        result->exit_code = -1;
        result->signalled = 0;
        result->signal_number = 0;
        result->timed_out = 0;
        if (result->out) zu_vls_trunc(result->out, 0);
        if (result->err && result->err != result->out) zu_vls_trunc(result->err, 0);
    }
    const int64_t limit_us = timeout > 0 ? static_cast<int64_t>(timeout) * 1000 : 0;
    const bool err_as_out = (opts & ZU_PROCESS_ERR_AS_OUT) != 0;

    // Choose where standard output and standard error go.
    Capture out_cap, err_cap;
    if (result) {
        out_cap.text = result->out;
        if (err_as_out && !out_cap.text) out_cap.text = result->err;
        if (!err_as_out) err_cap.text = result->err;
    }
    Capture *caps[2] = {&out_cap, &err_cap};
    for (Capture *cap : caps) {
        if (!cap->text) continue;
        int fds[2];
        if (pipe(fds) != 0) {
            out_cap.close_read();
            out_cap.close_write();
            return -1;
        }
        cap->rd = fds[0];
        cap->wr = fds[1];
    }

    fflush(nullptr);
    int pid = fork();
    if (pid < 0) {
        for (Capture *cap : caps) {
            cap->close_read();
            cap->close_write();
        }
        return -1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        for (Capture *cap : caps) cap->close_read();
        if (out_cap.text) {
            if (dup2(out_cap.wr, 1) < 0) _exit(16);
        }
        if (err_cap.text) {
            if (dup2(err_cap.wr, 2) < 0) _exit(16);
        } else if (err_as_out && out_cap.text) {
            if (dup2(out_cap.wr, 2) < 0) _exit(16);
        }
        for (Capture *cap : caps)
            if (cap->wr > 2) close(cap->wr);
        int rc = func(data);
        fflush(nullptr);
        _exit(rc);
    }

    setpgid(pid, pid);
    for (Capture *cap : caps) cap->close_write();
    const auto start = std::chrono::steady_clock::now();

    bool collected = false;
    bool failed = false;
    int status = 0;
    while (!collected || out_cap.open() || err_cap.open()) {
        // Collect the child, or kill it once the limit has passed (checked once a round).
        if (!collected) {
            int r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                collected = true;
            } else if (r < 0 && errno != EINTR) {
                failed = true;
                break;
            } else if (r == 0 && limit_us > 0 && elapsed_us(start) > limit_us) {
                if (result) result->timed_out = 1;
                kill(-pid, SIGKILL);
                while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
                }
                if (r != pid) {
                    failed = true;
                    break;
                }
                collected = true;
            }
        }

        // Wait up to 10 ms for output on the open pipes, then take what is there.
        struct pollfd pfds[2];
        Capture *polled[2];
        int npoll = 0;
        for (Capture *cap : caps) {
            if (!cap->open()) continue;
            pfds[npoll] = {cap->rd, POLLIN, 0};
            polled[npoll++] = cap;
        }
        if (npoll > 0) {
            int n = poll(pfds, static_cast<nfds_t>(npoll), 10);
            if (n < 0 && errno != EINTR) {
                failed = true;
                break;
            }
            for (int k = 0; n > 0 && k < npoll; k++)
                if (pfds[k].revents & (POLLIN | POLLHUP | POLLERR)) drain(*polled[k]);
        } else if (!collected) {
            poll(nullptr, 0, 10);
        }
    }

    if (failed) {
        for (Capture *cap : caps) cap->close_read();
        if (!collected) kill_and_collect(pid);
        return -1;
    }

    if ((status & 0x7f) == 0x7f) return -1;  // stopped
    if (WIFSIGNALED(status)) {
        if (result) {
            result->signalled = 1;
            result->signal_number = WTERMSIG(status);
        }
        return kSignalled;
    }
    int code = WEXITSTATUS(status);
    if (result) result->exit_code = code;
    return code;
}

int zu_interactive(void) {
    // Is standard input readable within 0.1 s?
    fd_set read_set;
    FD_ZERO(&read_set);
    FD_SET(0, &read_set);
    struct timeval wait_read = {0, 100000};
    int r = select(1, &read_set, nullptr, nullptr, &wait_read);
    if (zu_debug) {
        printf("DEBUG: select result: %d, stdin read: %ld\n", r,
               static_cast<long>(r > 0 && FD_ISSET(0, &read_set)));
        if (r < 0) printf("DEBUG: select error: %s\n", strerror(errno));
    }
    if (r <= 0 || !FD_ISSET(0, &read_set)) return isatty(0) ? 1 : 0;

    // Readable: piped data unless an exceptional condition is pending too.
    fd_set except_set;
    FD_ZERO(&except_set);
    FD_SET(0, &except_set);
    struct timeval wait_except = {0, 100000};
    r = select(1, nullptr, nullptr, &except_set, &wait_except);
    if (zu_debug)
        printf("DEBUG: select result: %d, stdin exception: %ld\n", r,
               static_cast<long>(r > 0 && FD_ISSET(0, &except_set)));
    if (r <= 0 || !FD_ISSET(0, &except_set)) return 0;

    struct pollfd pfd = {0, POLLIN, 0};
    r = poll(&pfd, 1, 100);
    if (zu_debug) printf("DEBUG: poll result: %d, revents: %d\n", r, pfd.revents);
    return (pfd.revents & POLLNVAL) ? 1 : 0;
}
