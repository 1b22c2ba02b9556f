// Crash reports: a banner, the process's particulars, its call stack and the system's description,
// appended to a plain-text file one report at a time.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zu/backtrace.h>
#include <zu/dir.h>
#include <zu/log.h>
#include <zu/parallel.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>

#include "banner.h"

namespace {

constexpr size_t kBannerMax = 1024;
constexpr size_t kHeaderMax = 2048;
constexpr int kPathMax = 1024;
constexpr int kSectionLineMax = 2048;

// Appends the output of "<program> -a" (standard error joined) under its heading. The program is
// started directly with fork and exec of the path found, with no shell in between.
void append_system_section(FILE *fp, const char *name, const char *heading,
                           const char *start_failure, const char *warning, bool skip_empty) {
    const char *found = zu_which(name);
    if (!found || !*found) return;
    const std::string path(found);
    const char *argv[] = {path.c_str(), "-a", nullptr};

    int out[2];
    if (pipe(out) != 0) {
        perror(start_failure);
        zu_log("%s", warning);
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror(start_failure);
        zu_log("%s", warning);
        close(out[0]);
        close(out[1]);
        return;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    close(out[1]);
    FILE *in = fdopen(out[0], "r");
    if (!in) {
        perror(start_failure);
        zu_log("%s", warning);
        close(out[0]);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return;
    }

    fputs(heading, fp);
    fflush(fp);
    char line[kSectionLineMax];
    while (zu_fgets(line, sizeof(line), in)) {
        if (skip_empty && strcmp(line, "\n") == 0) continue;
        const size_t len = strlen(line);
        if (fwrite(line, 1, len, fp) != len) perror("fwrite failed");
    }
    fclose(in);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

int zu_crashreport_app(const char *filename, const char *program) {
    if (!filename || !*filename) return 0;

    const time_t now = time(nullptr);
    char path[kPathMax];
    if (program && *program) {
        zu_strlcpym(path, program, sizeof(path), "zu_crashreport");
    } else {
        zu_dir(path, sizeof(path), ZU_DIR_BIN, zu_getprogname(), ZU_DIR_EXT, nullptr);
        if (!path[0]) zu_strlcpym(path, "Unknown", sizeof(path), "zu_crashreport");
    }

    char banner[kBannerMax];
    zu_banner::build(banner, sizeof(banner), "Crash Report");
    char date[64];
    if (!ctime_r(&now, date)) date[0] = '\0';
    const std::string command = zu_getprogname();
    char header[kHeaderMax];
    const int formatted = snprintf(
        header, sizeof(header),
        "******************************************\n\n%s\nCommand: %s\nProcess: %d\nPath: "
        "%s\nDate: %s\n",
        banner, command.c_str(), (int)getpid(), path, date);

    FILE *fp = fopen(filename, "ab");
    if (!fp || ferror(fp)) {
        perror("unable to open crash report file");
        zu_log("ERROR: Unable to open crash report file [%s]\n", filename);
        if (fp) fclose(fp);
        return 0;
    }
    // Unbuffered, so that the stack written to the descriptor and the stream writes keep order
    if (setvbuf(fp, nullptr, _IONBF, 0) != 0) perror("unable to make stream unbuffered");

    // A header longer than its buffer is written cut, in one piece
    const size_t header_len =
        formatted < 0 ? 0 : std::min(static_cast<size_t>(formatted), sizeof(header) - 1);
    if (fwrite(header, 1, header_len, fp) != header_len) {
        zu_log("ERROR: Unable to write to crash report file [%s]\n", filename);
        fclose(fp);
        return 0;
    }

    fprintf(fp, "Call stack backtrace (thread %d):\n", zu_parallel_id());
    fflush(fp);
    if (!zu_backtrace_app(fp, nullptr))
        zu_log("WARNING: Unable to obtain a call stack backtrace\n");

    append_system_section(fp, "uname", "\nSystem characteristics:\n", "unable to popen uname",
                          "WARNING: Unable to obtain uname information\n", false);
    append_system_section(fp, "sysctl", "\nSystem information:\n", "unable to popen sysctl",
                          "WARNING: Unable to obtain sysctl information\n", true);

    fputc('\n', fp);
    fflush(fp);
    fclose(fp);
    return 1;
}

int zu_crashreport(const char *filename) {
    return zu_crashreport_app(filename, nullptr);
}
