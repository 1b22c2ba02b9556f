// Starting ert's ray tracer so that it inherits the child end of the framebuffer server's IPC
// pair. The ordinary start closes every descriptor above the standard streams in the child;
// this one keeps the pair's descriptors open and closes all others.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/str.h>

#include <algorithm>
#include <vector>

#include "ert_private.h"

namespace {

// Starts a program with its standard streams on pipes and hands back a zu_process holding the
// parent's ends. The descriptors to keep sit in one function-local list, so ged_ert_keep_fds has
// to run before ged_ert_spawn, which copies the list before it forks. In the child the pipes move
// onto 0 to 2, the rest is closed around the kept descriptors, and then the program is executed.
constexpr int kExecFailed = 16;

std::vector<int> &kept_fds() {
    static std::vector<int> fds;
    return fds;
}

void close_range_or_loop(unsigned first, unsigned last) {
    if (first > last) return;
    if (close_range(first, last, 0) == 0) return;
    struct rlimit lim = {};
    unsigned maxfd = 65536;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        maxfd = static_cast<unsigned>(lim.rlim_cur);
    for (unsigned fd = first; fd <= last && fd < maxfd; fd++) close(static_cast<int>(fd));
}

// Closes every descriptor from 3 up except the kept ones (which are sorted).
void close_all_but(const std::vector<int> &keep) {
    unsigned from = 3;
    for (int fd : keep) {
        if (fd < 3) continue;
        // With 5 and 9 kept, this closes 3 to 4 and then 6 to 8, and the call after the loop
        // closes 10 and up.
        if (static_cast<unsigned>(fd) > from)
            close_range_or_loop(from, static_cast<unsigned>(fd) - 1);
        from = static_cast<unsigned>(fd) + 1;
    }
    close_range_or_loop(from, ~0U);
}

// A pipe end can itself be 0 to 2 when the parent runs with a standard stream closed; it is copied
// to 3 or higher so that an earlier dup2 does not overwrite it before its turn.
int above_std(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD, 3);
    return moved < 0 ? fd : moved;
}

}  // namespace

void ged_ert_keep_fds(int a, int b) {
    std::vector<int> &k = kept_fds();
    k.clear();
    if (a >= 0) k.push_back(a);
    if (b >= 0 && b != a) k.push_back(b);
    std::sort(k.begin(), k.end());
}

void ged_ert_spawn(struct zu_process **pinfo, const char **argv, int opts) {
    if (!pinfo || !argv) return;
    int argc = 0;
    while (argv[argc]) argc++;
    auto *p = static_cast<zu_process *>(zu_calloc(1, sizeof(zu_process), "zu_process"));
    p->fd_in = p->fd_out = p->fd_err = -1;
    p->argc = argc;
    p->cmd = zu_strdup(argv[0]);
    p->argv = static_cast<char **>(zu_calloc(argc + 1, sizeof(char *), "zu_process argv"));
    for (int i = 0; i < argc; i++) p->argv[i] = zu_strdup(argv[i]);

    const bool err_as_out = (opts & ZU_PROCESS_ERR_AS_OUT) != 0;
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (pipe(in_pipe) != 0) in_pipe[0] = in_pipe[1] = -1;
    if (!err_as_out && pipe(out_pipe) != 0) out_pipe[0] = out_pipe[1] = -1;
    if (pipe(err_pipe) != 0) err_pipe[0] = err_pipe[1] = -1;

    const std::vector<int> keep = kept_fds();
    const int pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int sources[3] = {above_std(in_pipe[0]),
                                above_std(err_as_out ? err_pipe[1] : out_pipe[1]),
                                above_std(err_pipe[1])};
        for (int target = 0; target < 3; target++) {
            if (sources[target] >= 0) dup2(sources[target], target);
        }
        close_all_but(keep);
        execvp(p->cmd, p->argv);
        // Set only after exec has failed, since an ignored signal would pass on to the program; if
        // the error pipe is broken, perror then still returns and the child exits with 16.
        signal(SIGPIPE, SIG_IGN);
        perror(p->cmd);
        _exit(kExecFailed);
    }
    // Done on both sides of the fork, so the group exists whichever process runs first.
    if (pid > 0) setpgid(pid, pid);
    // The parent must drop the child's ends, or its reads on the output pipes would never see end
    // of file.
    for (int fd : {in_pipe[0], out_pipe[1], err_pipe[1]}) {
        if (fd >= 0) close(fd);
    }
    p->fd_in = in_pipe[1];
    p->fd_out = err_as_out ? err_pipe[0] : out_pipe[0];
    p->fd_err = err_pipe[0];
    p->pid = pid;
    *pinfo = p;
}
