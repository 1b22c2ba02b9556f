// Child processes started with piped standard streams, each in a process group of its own, and
// the calls that talk to them, inspect them and wait for them.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zu/argv.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/str.h>

#include <chrono>

namespace {

// Status value reported for a child that a signal ended.
constexpr int kSignalled = 1067;

// Exit status of a child whose program could not be executed.
constexpr int kExecFailed = 16;

void close_if_open(int fd) {
    if (fd >= 0) close(fd);
}

// Moves a pipe descriptor that landed on 0, 1 or 2 (the parent had one of them closed) above the
// standard descriptors, so that wiring the child's streams cannot overwrite it.
int lift_above_std(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD, 3);
    return moved < 0 ? fd : moved;
}

// Closes every descriptor from lowfd up.
void close_from(int lowfd) {
    if (close_range(static_cast<unsigned>(lowfd), ~0U, 0) == 0) return;
    // Fallback for kernels without close_range: every number up to the descriptor limit.
    struct rlimit lim = {};
    long maxfd = 65536;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        maxfd = static_cast<long>(lim.rlim_cur);
    for (long fd = lowfd; fd < maxfd; fd++) close(static_cast<int>(fd));
}

// Child side of zu_process_create: wires the pipes to the standard streams and runs the program.
[[noreturn]] void exec_child(const zu_process *p, int in_rd, int out_wr, int err_wr) {
    setpgid(0, 0);
    in_rd = lift_above_std(in_rd);
    out_wr = lift_above_std(out_wr);
    err_wr = lift_above_std(err_wr);
    const int sources[3] = {in_rd, out_wr, err_wr};
    for (int target = 0; target < 3; target++) {
        if (sources[target] < 0) continue;  // its pipe could not be made
        if (dup2(sources[target], target) < 0) perror("dup");
    }
    // Close every inherited descriptor from 3 up, not only a fixed range, so that no descriptor
    // of the parent (another child's pipe, an open database) keeps living in the program.
    close_from(3);
    execvp(p->cmd ? p->cmd : "", p->argv);
    // A parent that closed its ends without reading must still see status 16, not a death by
    // SIGPIPE while the message is written.
    signal(SIGPIPE, SIG_IGN);
    perror(p->cmd);
    fflush(nullptr);
    close(0);
    close(1);
    close(2);
    _exit(kExecFailed);
}

// Decodes a status reported for the child of zu_process_wait_n; a normal exit also stores its
// exit status through exit_code.
int wait_result(int status, int *exit_code) {
    if ((status & 0x7f) == 0) {
        *exit_code = (status >> 8) & 0xff;
        return 0;
    }
    if ((status & 0x7f) == 0x7f) return status;  // stopped: the raw status
    return kSignalled;
}

// Blocking waitpid on pid, repeated after interruptions; the pid, or -1.
int wait_blocking(int pid, int *status) {
    for (;;) {
        int r = waitpid(pid, status, 0);
        if (r >= 0 || errno != EINTR) return r;
    }
}

// Waits for the child pid under a limit in microseconds (0 or less for none); see
// zu_process_wait_n. *exit_code receives the exit status of a normal exit and is left alone
// otherwise.
int wait_child(int pid, int timeout_us, int *exit_code) {
    int status = 0;
    if (timeout_us <= 0) {
        // No limit: block in waitpid; a child collected elsewhere ends the wait instead of
        // looping on the failure.
        return wait_blocking(pid, &status) == pid ? wait_result(status, exit_code) : 0;
    }
    // With a limit: sleep until the child ends or the limit passes, never a busy loop. A process
    // descriptor of the child wakes the wait the moment it ends; where the system has none, the
    // wait polls with a 1 ms sleep between checks.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    for (;;) {
        int r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result = wait_result(status, exit_code);
            break;
        }
        if (r < 0 && errno != EINTR) break;  // no such child any more
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
        if (elapsed > timeout_us) {
            kill(-pid, SIGKILL);
            wait_blocking(pid, &status);
            break;
        }
        if (pidfd >= 0) {
            const int64_t left_us = timeout_us - elapsed + 1;
            const struct timespec left = {static_cast<time_t>(left_us / 1000000),
                                          static_cast<long>(left_us % 1000000) * 1000};
            struct pollfd pfd = {pidfd, POLLIN, 0};
            ppoll(&pfd, 1, &left, nullptr);
        } else {
            const struct timespec nap = {0, 1000000};  // 1 ms
            nanosleep(&nap, nullptr);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return result;
}

void free_handle(zu_process *p) {
    zu_argv_free(p->argc, p->argv);
    zu_free(p->cmd, "zu_process cmd");
    ZU_PUT(p, zu_process);
}

FILE **stream_slot(zu_process *p, int which) {
    switch (which) {
        case 0:
            return &p->fp_in;
        case 1:
            return &p->fp_out;
        case 2:
            return &p->fp_err;
        default:
            return nullptr;
    }
}

int *fd_slot(zu_process *p, int which) {
    switch (which) {
        case 0:
            return &p->fd_in;
        case 1:
            return &p->fd_out;
        case 2:
            return &p->fd_err;
        default:
            return nullptr;
    }
}

}  // namespace

void zu_process_create(struct zu_process **pinfo, const char **argv, int opts) {
    if (!pinfo || !argv) return;

    int argc = 0;
    while (argv[argc]) argc++;
    zu_process *p;
    ZU_ALLOC(p, zu_process);
    p->fd_in = p->fd_out = p->fd_err = -1;
    p->argc = argc;
    p->cmd = zu_strdup(argv[0]);
    p->argv = static_cast<char **>(zu_calloc(argc + 1, sizeof(char *), "zu_process argv"));
    for (int i = 0; i < argc; i++) p->argv[i] = zu_strdup(argv[i]);

    // A pipe that cannot be made stays at -1 and is neither used nor closed later.
    const bool err_as_out = (opts & ZU_PROCESS_ERR_AS_OUT) != 0;
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (pipe(in_pipe) != 0) {
        perror("pipe");
        in_pipe[0] = in_pipe[1] = -1;
    }
    // Under ERR_AS_OUT the child's standard output shares the standard-error pipe that the handle
    // reads, rather than a pipe of its own that nobody reads and that would block a busy child.
    if (!err_as_out && pipe(out_pipe) != 0) {
        perror("pipe");
        out_pipe[0] = out_pipe[1] = -1;
    }
    if (pipe(err_pipe) != 0) {
        perror("pipe");
        err_pipe[0] = err_pipe[1] = -1;
    }

    int pid = fork();
    if (pid == 0) exec_child(p, in_pipe[0], err_as_out ? err_pipe[1] : out_pipe[1], err_pipe[1]);

    if (pid > 0) setpgid(pid, pid);
    close_if_open(in_pipe[0]);
    close_if_open(out_pipe[1]);
    close_if_open(err_pipe[1]);
    p->fd_in = in_pipe[1];
    p->fd_out = err_as_out ? err_pipe[0] : out_pipe[0];
    p->fd_err = err_pipe[0];
    p->pid = pid;
    *pinfo = p;
}

void zu_process_exec(struct zu_process **pinfo, const char *cmd, int argc, const char **argv,
                     int err_as_out, int flag2) {
    if (!pinfo || !cmd) return;
    if (!argv) argc = 0;  // no vector: the command alone

    const char **av = static_cast<const char **>(
        zu_calloc(static_cast<size_t>(argc > 0 ? argc : 0) + 2, sizeof(char *), "zu_process_exec"));
    int n = 0;
    if (argc < 1) {
        av[n++] = cmd;
    } else {
        const char *first = argv[0] ? argv[0] : "";
        if (zu_strcmp(first, cmd) != 0) av[n++] = cmd;
        for (int i = 0; i < argc; i++) av[n++] = argv[i];
    }
    av[n] = nullptr;

    int opts = (err_as_out ? ZU_PROCESS_ERR_AS_OUT : 0) | (flag2 ? 0x2 : 0);
    zu_process_create(pinfo, av, opts);
    zu_free(av, "zu_process_exec");
}

int zu_process_fileno(struct zu_process *pinfo, int which) {
    if (!pinfo) return -1;
    int *fd = fd_slot(pinfo, which);
    return fd ? *fd : -1;
}

FILE *zu_process_file_open(struct zu_process *pinfo, int which) {
    if (!pinfo) return nullptr;
    FILE **slot = stream_slot(pinfo, which);
    if (!slot) return nullptr;
    if (*slot) return *slot;
    // Output and error on one descriptor share one stream.
    if (which != 0 && pinfo->fd_out >= 0 && pinfo->fd_out == pinfo->fd_err) {
        FILE *other = which == 1 ? pinfo->fp_err : pinfo->fp_out;
        if (other) return *slot = other;
    }
    *slot = fdopen(*fd_slot(pinfo, which), which == 0 ? "wb" : "rb");
    return *slot;
}

FILE *zu_process_open(struct zu_process *pinfo, int which) {
    return zu_process_file_open(pinfo, which);
}

void zu_process_file_close(struct zu_process *pinfo, int which) {
    if (!pinfo) return;
    FILE **slot = stream_slot(pinfo, which);
    if (!slot || !*slot) return;
    FILE *fp = *slot;
    int fd = fileno(fp);
    fclose(fp);
    for (int k = 0; k < 3; k++) {
        if (*stream_slot(pinfo, k) == fp) *stream_slot(pinfo, k) = nullptr;
        if (fd >= 0 && *fd_slot(pinfo, k) == fd) *fd_slot(pinfo, k) = -1;
    }
}

void zu_process_close(struct zu_process *pinfo, int which) {
    zu_process_file_close(pinfo, which);
}

int zu_process_read_n(struct zu_process *pinfo, int which, int n, char *buff) {
    if (!pinfo || !buff || n <= 0) return -1;
    int fd;
    if (which == 1)
        fd = pinfo->fd_out;
    else if (which == 2)
        fd = pinfo->fd_err;
    else
        return -1;
    ssize_t got = read(fd, buff, static_cast<size_t>(n));
    if (got < 0) perror("READ ERROR");
    return static_cast<int>(got);
}

int zu_process_read(char *buff, int *count, struct zu_process *pinfo, int which, int n) {
    int got = zu_process_read_n(pinfo, which, n, buff);
    if (count) *count = got > 0 ? got : 0;
    return got > 0 ? 1 : -1;
}

int zu_process_pending(int fd) {
    if (fd < 0) return 0;
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) return 0;
    return (pfd.revents & (POLLIN | POLLHUP)) ? 1 : 0;
}

int zu_process_pid(struct zu_process *pinfo) {
    return pinfo ? pinfo->pid : -1;
}

int zu_process_args_n(struct zu_process *pinfo, const char **cmd, const char *const **argv) {
    if (!pinfo) return 0;
    if (cmd) *cmd = pinfo->cmd;
    if (argv) *argv = pinfo->argv;
    return pinfo->argc;
}

int zu_process_args(const char **cmd, const char *const **argv, struct zu_process *pinfo) {
    return zu_process_args_n(pinfo, cmd, argv);
}

int zu_pid_alive(int pid) {
    if (pid <= 0) return 0;
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0 ? 1 : 0;
}

int zu_process_alive(struct zu_process *pinfo) {
    return pinfo ? zu_pid_alive(pinfo->pid) : 0;
}

int zu_pid_terminate(int pid) {
    if (pid <= 0) return 0;
    return kill(-pid, SIGKILL) == 0 ? 1 : 0;
}

int zu_pid(void) {
    return static_cast<int>(getpid());
}

int zu_process_id(void) {
    return static_cast<int>(getpid());
}

int zu_process_wait_n(struct zu_process **pinfo, int timeout) {
    return zu_process_wait_status(pinfo, timeout, nullptr);
}

int zu_process_wait_status(struct zu_process **pinfo, int timeout, int *exit_code) {
    int code = -1;
    if (exit_code) *exit_code = -1;
    if (!pinfo || !*pinfo) return -1;
    zu_process *p = *pinfo;

    // Close the streams, then the bare descriptors (a shared one once); closing the input gives
    // the child end of file.
    for (int k = 0; k < 3; k++) zu_process_file_close(p, k);
    close_if_open(p->fd_in);
    close_if_open(p->fd_out);
    if (p->fd_err != p->fd_out) close_if_open(p->fd_err);
    p->fd_in = p->fd_out = p->fd_err = -1;

    // A handle whose child never started has no process to signal or collect. The limit is in
    // microseconds, unlike the milliseconds of zu_process_func.
    int result = 0;
    if (p->pid > 0 && kill(p->pid, 0) == 0) result = wait_child(p->pid, timeout, &code);

    free_handle(p);
    *pinfo = nullptr;
    if (exit_code) *exit_code = code;
    return result;
}

int zu_process_wait(int *aborted, struct zu_process *pinfo, int timeout) {
    zu_process *copy = pinfo;
    int result = zu_process_wait_n(&copy, timeout);
    if (aborted && result == kSignalled) *aborted = 1;
    return result;
}
