// Error reporting, the debug log and the version banner. The build's time stamp is the
// compiler's date and time of this file, so that a build with nothing changed recompiles and
// relinks nothing.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "pkg_build_stamp.h"
#include "pkg_private.h"

namespace pkg_detail {

namespace {

// Process-wide, unprotected, like the rest of the library's state.
char g_errbuf[kErrBufSize];
int g_debug_fd = -1;
bool g_debug_tried = false;

// Writes all of buf to fd, retrying while interrupted.
void write_all(int fd, const char *buf, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        buf += n;
        len -= static_cast<size_t>(n);
    }
}

// Writes the time prefix and the text to the debug log as one line.
void debug_write(const char *text) {
    if (g_debug_fd < 0) return;
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char line[kErrBufSize + 64];
    const int n = snprintf(line, sizeof line, "%2.2d/%2.2d %2.2d:%2.2d:%2.2d [%5d] %s",
                           tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                           static_cast<int>(getpid()), text);
    if (n > 0) write_all(g_debug_fd, line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

void errlogf(pkg_errlog log, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(g_errbuf, sizeof g_errbuf, fmt, ap);
    va_end(ap);
    (log ? log : _pkg_errlog)(g_errbuf);
}

void _pkg_perror(pkg_errlog, const char *what) {
    const int err = errno;
    snprintf(g_errbuf, sizeof g_errbuf, "%s: errno=%d\n", what, err);
    fputs(g_errbuf, stderr);
    errno = err;
}

void _pkg_ck_debug() {
    if (g_debug_tried) return;
    g_debug_tried = true;
    const char *path = getenv("LIB_PKG_DEBUG");
    if (!path) path = "/tmp/pkg.log";
    // The log path may lie in a folder that others can write: never follow a link, never block
    // on a fifo, and use only a regular file of our own.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                        0600);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return;
    }
    g_debug_fd = fd;
    char line[1200];
    snprintf(line, sizeof line, "_pkg_ck_debug %s\n", pkg_version());
    debug_write(line);
}

bool debug_open() { return g_debug_fd >= 0; }

void trace(const char *fmt, ...) {
    if (g_debug_fd < 0) return;
    char text[kErrBufSize];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    debug_write(text);
}

void bad_pointer(const void *p, const char *file, int line) {
    snprintf(g_errbuf, sizeof g_errbuf, "%s: bad pointer %p line %d\n", file, p, line);
    _pkg_errlog(g_errbuf);
    abort();
}

}  // namespace pkg_detail

extern "C" void _pkg_errlog(const char *msg) {
    if (!msg) return;
    pkg_detail::debug_write(msg);
    fputs(msg, stderr);
}

extern "C" const char *pkg_version(void) {
    static char banner[1024];
    static const bool built = [] {
        size_t used = 0;
        auto append = [&](int n) {
            if (n > 0) used = std::min(sizeof banner - 1, used + static_cast<size_t>(n));
        };
        append(snprintf(banner, sizeof banner, "Zarvik Release %s", PKG_BUILD_VERSION));
        append(snprintf(banner + used, sizeof banner - used, "  %s\n",
                        "The Zarvik Network Package (PKG) Library"));
        append(snprintf(banner + used, sizeof banner - used, "    %s, Compilation %d\n",
                        __DATE__ " " __TIME__, atoi(PKG_BUILD_COUNT)));
        append(snprintf(banner + used, sizeof banner - used, "    %s@%s\n", PKG_BUILD_USER,
                        PKG_BUILD_HOST));
        return true;
    }();
    (void)built;
    return banner;
}
