// Call-stack backtraces: the C library's stack walker, or else a debugger (gdb or lldb) attached to
// the process by a driver child that feeds it commands and copies the frames of its answer.

#include <errno.h>
#include <execinfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zu/backtrace.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/log.h>
#include <zu/str.h>

namespace {

constexpr int kMaxFrames = 64;
constexpr int kPathMax = 1024;
constexpr int kLineMax = 4096;       // line buffer of the debugger's output
constexpr int kAppWaitSeconds = 30;  // longest wait of the app for its driver

// Process-wide state of the debugger path: one backtrace at a time per process.
char gdb_path[kPathMax];
char lldb_path[kPathMax];
bool have_gdb = false;
bool have_lldb = false;
char debugger_path[kPathMax];  // the debugger chosen; empty when none was ever found
char program_path[kPathMax];   // the program handed to gdb; empty for lldb
volatile sig_atomic_t interrupted = 0;
pid_t app_pid = 0;
pid_t driver_pid = 0;
pid_t debugger_pid = 0;
int command_pipe[2] = {-1, -1};
int output_pipe[2] = {-1, -1};
char line_buf[kLineMax];
int line_len = 0;     // characters of the line seen so far, kept or not
int line_stored = 0;  // characters of the line held in line_buf
bool copying = false;
bool overflow_warned = false;

bool tracing() {
    return (zu_debug & ZU_DEBUG_BACKTRACE) != 0;
}
bool attaching() {
    return (zu_debug & ZU_DEBUG_ATTACH) != 0;
}

void diagnostics_handler(int) {
    interrupted = 1;
}

void install_handlers() {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = diagnostics_handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void copy_path(char *dst, const char *src) {
    zu_strlcpym(dst, src, kPathMax, "zu_backtrace");
}

// The installed program: the program directory, the program name and the executable suffix.
void default_program(char *dst) {
    char buf[kPathMax];
    zu_dir(buf, sizeof(buf), ZU_DIR_BIN, zu_getprogname(), ZU_DIR_EXT, nullptr);
    copy_path(dst, buf);
}

void wait_for(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool starts_with(const char *s, const char *prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// Writes all of text to fd; false on a short write.
bool write_all(int fd, const char *text, size_t len) {
    return write(fd, text, len) == static_cast<ssize_t>(len);
}

// Sends the debugger's commands, each in one write, stopping at the first short write.
void send_commands(pid_t pid) {
    char attach[64];
    snprintf(attach, sizeof(attach), "attach %d\n", static_cast<int>(pid));
    struct Command {
        const char *text;
        const char *failure;
    };
    const Command gdb_commands[] = {
        {"set confirm off\n", "write [set confirm off] failed"},
        {"set backtrace past-main on\n", "write [set backtrace past-main on] failed"},
        {attach, "write [attach {pid}] failed"},
        {"bt full\n", "write [bt full] failed"},
        {"thread apply all bt full\n", "write [thread apply all bt full] failed"},
    };
    const Command lldb_commands[] = {
        {"settings set prompt \"# \"\n", "write [settings set prompt \"\"]"},
        {"settings set auto-confirm 1\n", "write [settings set auto-confirm 1]"},
        {"settings set stop-disassembly-display never\n",
         "write [settings set stop-disassembly-display never]"},
        {attach, "write [attach {pid}] failed"},
        {"bt all\n", "write [bt all] failed"},
        {"thread backtrace all\n", "write [thread backtrace all] failed"},
    };
    const Command *cmds = have_lldb ? lldb_commands : gdb_commands;
    const size_t n = have_lldb ? sizeof(lldb_commands) / sizeof(lldb_commands[0])
                               : sizeof(gdb_commands) / sizeof(gdb_commands[0]);
    for (size_t k = 0; k < n; k++) {
        if (!write_all(command_pipe[1], cmds[k].text, strlen(cmds[k].text))) {
            perror(cmds[k].failure);
            break;
        }
    }
}

// Judges one complete line of debugger output and copies it to out_fd while copying is on.
void finish_line(int out_fd) {
    line_buf[line_stored] = '\0';
    if (tracing()) zu_log("[BACKTRACE] Output: %s\n", line_buf);
    if (line_len <= kLineMax - 2) line_buf[line_stored++] = '\n';
    line_len++;
    line_buf[line_stored] = '\0';

    if (starts_with(line_buf, "No locals") || starts_with(line_buf, "No symbol table") ||
        starts_with(line_buf, "Target 0:") || starts_with(line_buf, "# settings set")) {
        // dropped
    } else if (starts_with(line_buf, "Detaching")) {
        copying = false;
    } else if (copying) {
        if (!write_all(out_fd, line_buf, static_cast<size_t>(line_stored)))
            perror("error writing stack to file");
        if (line_len > kLineMax) {
            static const char kTrimmed[] = " [TRIMMED]\n";
            if (!write_all(out_fd, kTrimmed, sizeof(kTrimmed) - 1))
                perror("error writing trim message to file");
        }
    }
    line_len = 0;
    line_stored = 0;
}

void take_char(char c, int out_fd) {
    if (c == '\n') {
        finish_line(out_fd);
        return;
    }
    if (line_len == 0 && (c == '#' || c == '*')) copying = true;
    if (line_len <= kLineMax - 2) {
        line_buf[line_stored++] = c;
    } else if (attaching() && !overflow_warned) {
        zu_log("[BACKTRACE] Warning: output overflow\n");
        overflow_warned = true;
    }
    line_len++;
}

// Copies the debugger's output until nothing is pending and a signal has arrived.
void read_debugger_output(int out_fd) {
    line_len = 0;
    line_stored = 0;
    copying = false;
    if (tracing()) zu_log("[BACKTRACE] Reading debugger output\n");
    overflow_warned = false;
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(output_pipe[0], &readable);
        struct timeval tv = {0, 42};
        const int ready = select(output_pipe[0] + 1, &readable, nullptr, nullptr, &tv);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            if (interrupted) break;
            continue;
        }
        char c;
        const ssize_t got = read(output_pipe[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        take_char(c, out_fd);
    }
    if (tracing()) zu_log("[BACKTRACE] Done reading debugger output\n");
}

// The driver: a child of the app that runs the debugger on the app and copies its frames to fd.
void drive_debugger(pid_t pid, int out_fd) {
    if (tracing())
        zu_log("[BACKTRACE] Invoking debugger: %s %s %s\n\n", debugger_path, program_path, "");
    if (pipe(command_pipe) != 0 || pipe(output_pipe) != 0) {
        perror("unable to open pipe");
        fflush(stderr);
        return;
    }
    if (tracing()) zu_log("[BACKTRACE] debugger_backtrace() parent is %d\n", (int)getpid());

    // The handlers go in before the debugger starts, so that an early end of the debugger is
    // never missed; a dead debugger makes command writes fail rather than end the driver.
    interrupted = 0;
    install_handlers();
    signal(SIGPIPE, SIG_IGN);

    debugger_pid = fork();
    if (debugger_pid < 0) {
        perror("unable to fork for debugger execl");
        fflush(stderr);
        _exit(1);
    }
    if (debugger_pid == 0) {
        close(STDIN_FILENO);
        if (dup2(command_pipe[0], STDIN_FILENO) < 0) perror("dup");
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        if (dup2(output_pipe[1], STDOUT_FILENO) < 0) perror("dup");
        if (dup2(output_pipe[1], STDERR_FILENO) < 0) perror("dup");
        close(command_pipe[0]);
        close(command_pipe[1]);
        close(output_pipe[0]);
        close(output_pipe[1]);
        if (program_path[0])
            execl(debugger_path, debugger_path, program_path, static_cast<char *>(nullptr));
        else
            execl(debugger_path, debugger_path, static_cast<char *>(nullptr));
        perror("exec failed");
        fflush(stderr);
        _exit(1);
    }

    sleep(1);
    if (tracing()) zu_log("[BACKTRACE] debugger_backtrace() sending debugger commands\n");
    send_commands(pid);
    if (!attaching() && !write_all(command_pipe[1], "quit\n", 5)) perror("write [quit] failed");

    read_debugger_output(out_fd);
    fflush(stdout);
    fflush(stderr);
    close(command_pipe[0]);
    close(command_pipe[1]);
    close(output_pipe[0]);
    close(output_pipe[1]);

    if (attaching()) {
        zu_log("\nBacktrace complete.\nAttach debugger or interrupt to continue...\n");
        sleep(30);
    } else {
        if (tracing())
            zu_log("[BACKTRACE] debugger_backtrace() sending KILL to debugger %d\n",
                   (int)debugger_pid);
        kill(debugger_pid, SIGKILL);
        sleep(1);
        if (tracing())
            zu_log("[BACKTRACE] debugger_backtrace() sending CHLD to parent %d\n", (int)pid);
        kill(pid, SIGCHLD);
        if (tracing())
            zu_log("[BACKTRACE] debugger_backtrace() sending INT to parent %d\n", (int)pid);
        kill(pid, SIGINT);
        sleep(2);
    }
    if (tracing())
        zu_log("[BACKTRACE] debugger_backtrace() waiting for debugger %d to exit\n",
               (int)debugger_pid);
    wait_for(debugger_pid);
    if (tracing()) zu_log("[BACKTRACE] debugger_backtrace() complete\n");
    _exit(0);
}

// Writes the frames above this one with their symbols; false when the walker gave nothing usable.
__attribute__((noinline)) bool walk_stack(FILE *fp) {
    void *frames[kMaxFrames];
    const int n = backtrace(frames, kMaxFrames);
    if (n < 3) return false;
    // frames[0] is this helper and frames[1] zu_backtrace_app: start at the latter's caller.
    void **first = frames + 2;
    const int count = n - 2;
    const int fd = fileno(fp);
    if (fd >= 0) {
        backtrace_symbols_fd(first, count, fd);
    } else {
        char **symbols = backtrace_symbols(first, count);
        if (!symbols) return false;
        for (int k = 0; k < count; k++) fprintf(fp, "%s\n", symbols[k]);
        free(symbols);
    }
    fflush(fp);
    return true;
}

}  // namespace

int zu_backtrace_app(FILE *fp, const char *program) {
    if (!fp) fp = stdout;
    fflush(fp);
    if (walk_stack(fp)) return 1;

    // Look for the debuggers; a debugger chosen by an earlier call stays when none is found now
    const char *found = zu_which("gdb");
    have_gdb = found && *found;
    if (have_gdb) {
        copy_path(gdb_path, found);
        if (tracing()) zu_log("[BACKTRACE] Found gdb in PATH: %s\n", gdb_path);
    }
    found = zu_which("lldb");
    have_lldb = found && *found;
    if (have_lldb) {
        copy_path(lldb_path, found);
        if (tracing()) zu_log("[BACKTRACE] Found lldb in PATH: %s\n", lldb_path);
    }
    if (have_lldb) {
        have_gdb = false;
        copy_path(debugger_path, lldb_path);
        program_path[0] = '\0';
    } else if (have_gdb) {
        copy_path(debugger_path, gdb_path);
        if (program && *program)
            copy_path(program_path, program);
        else
            default_program(program_path);
    }
    if (!debugger_path[0]) {
        if (tracing()) zu_log("[BACKTRACE] A debugger was NOT found, no backtrace available\n");
        return 0;
    }

    install_handlers();
    app_pid = getpid();
    if (tracing()) zu_log("[BACKTRACE] zu_backtrace() parent is %d\n", (int)app_pid);

    const int out_fd = fileno(fp);
    driver_pid = fork();
    if (driver_pid < 0) {
        perror("unable to fork for backtrace");
        return 0;
    }
    if (driver_pid == 0) {
        drive_debugger(app_pid, out_fd);
        _exit(0);
    }

    fflush(fp);
    interrupted = 0;
    const time_t start = time(nullptr);
    for (int waits = 0; !interrupted && time(nullptr) - start < kAppWaitSeconds; waits++) {
        if (tracing()) zu_log("[BACKTRACE] zu_backtrace() waiting 1 second (of %d)\n", waits);
        sleep(1);
    }
    if (tracing()) zu_log("[BACKTRACE] zu_backtrace() sending INT to child %d\n", (int)driver_pid);
    kill(driver_pid, SIGINT);
    sleep(1);
    if (tracing())
        zu_log("[BACKTRACE] zu_backtrace() waiting for child %d to exit\n", (int)driver_pid);
    wait_for(driver_pid);
    if (tracing()) zu_log("[BACKTRACE] Done.\n");

    signal(SIGINT, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    fflush(fp);
    return 1;
}

int zu_backtrace(FILE *fp) {
    return zu_backtrace_app(fp, nullptr);
}
