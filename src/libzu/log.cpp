// Logging: indented printf-style messages to the log hooks or the console, and the version banner.

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/semaphore.h>
#include <zu/vls.h>

#include <algorithm>

#include "banner.h"

namespace {

// Spaces inserted after each newline of a format; changed from one thread, no lock.
int indent_level = 0;
// Capturing callbacks; guarded by ZU_SEM_LOG_HOOK.
zu_hook_list log_hooks = {0, 0, nullptr};
// Set while this thread walks the log hooks, so that its own logging goes to the console.
thread_local int in_hook = 0;
// Whether stderr has been switched to line buffering; guarded by ZU_SEM_SYSCALL.
bool stderr_linebuffered = false;

constexpr size_t kWriteChunk = 4096;

// Formats `fmt` into `out`, inserting the indentation after every newline of the format itself.
void format_indented(zu_vls *out, const char *fmt, va_list ap) {
    if (!fmt) return;
    if (indent_level == 0) {
        zu_vls_vprintf(out, fmt, ap);
        return;
    }
    zu_vls indented = ZU_VLS_EMPTY;
    for (const char *p = fmt; *p; ++p) {
        zu_vls_putc(&indented, *p);
        if (*p == '\n') zu_vls_spaces(&indented, static_cast<size_t>(indent_level));
    }
    zu_vls_vprintf(out, zu_vls_cstr(&indented), ap);
    zu_vls_free(&indented);
}

// Writes all bytes to the stream's descriptor: 1 when all were written, -1 when it stopped after
// writing some, 0 when it wrote none (or had nothing to write to).
int write_all(FILE *fp, const char *data, size_t len) {
    if (!fp || !data) return 0;
    const int fd = fileno(fp);
    if (fd < 0) return 0;
    if (len == 0) {
        (void)write(fd, data, 0);
        return 0;
    }
    size_t done = 0;
    while (done < len) {
        errno = 0;
        const ssize_t n = write(fd, data + done, std::min(kWriteChunk, len - done));
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const struct timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
            continue;
        }
        return done ? -1 : 0;
    }
    return 1;
}

// Writes to stderr, or to stdout when stderr is missing or took not one byte.
void console_write(const char *data, size_t len, bool want_linebuf) {
    if (stderr) {
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        if (want_linebuf && !stderr_linebuffered) {
            zu_setlinebuf(stderr);
            stderr_linebuffered = true;
        }
        const int ret = write_all(stderr, data, len);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        if (ret != 0) return;
    }
    if (stdout) {
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        (void)write_all(stdout, data, len);
        zu_semaphore_release(ZU_SEM_SYSCALL);
    }
}

// Hands `text` to the log hooks; false when there are none (or this thread is inside one).
bool call_log_hooks(const char *text) {
    if (in_hook) return false;
    zu_semaphore_acquire(ZU_SEM_LOG_HOOK);
    if (log_hooks.size == 0) {
        zu_semaphore_release(ZU_SEM_LOG_HOOK);
        return false;
    }
    in_hook = 1;
    zu_hook_call(&log_hooks, const_cast<char *>(text));
    in_hook = 0;
    zu_semaphore_release(ZU_SEM_LOG_HOOK);
    return true;
}

// One unit of zu_putchar's output: the hooks when any, else the console.
void putchar_unit(char c) {
    const char text[2] = {c, '\0'};
    if (!call_log_hooks(text)) console_write(text, 1, false);
}

}  // namespace

int zu_log(const char *fmt, ...) {
    if (!fmt || !*fmt) return 0;

    zu_vls text = ZU_VLS_EMPTY;
    va_list ap;
    va_start(ap, fmt);
    format_indented(&text, fmt, ap);
    va_end(ap);
    const size_t n = zu_vls_strlen(&text);

    if (!call_log_hooks(zu_vls_cstr(&text)) && n != 0) console_write(zu_vls_cstr(&text), n, true);
    zu_vls_free(&text);
    return static_cast<int>(n);
}

int zu_flog(FILE *fp, const char *fmt, ...) {
    zu_vls text = ZU_VLS_EMPTY;
    va_list ap;
    va_start(ap, fmt);
    format_indented(&text, fmt, ap);
    va_end(ap);
    const size_t n = zu_vls_strlen(&text);

    if (!call_log_hooks(zu_vls_cstr(&text)) && n != 0) {
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        (void)fwrite(zu_vls_cstr(&text), 1, n, fp);
        zu_semaphore_release(ZU_SEM_SYSCALL);
    }
    zu_vls_free(&text);
    return static_cast<int>(n);
}

void zu_putchar(int c) {
    putchar_unit(static_cast<char>(c));
    if (c == '\n') {
        for (int i = 0; i < indent_level; ++i) putchar_unit(' ');
    }
}

void zu_log_indent_delta(int i) {
    const long level = static_cast<long>(indent_level) + i;
    indent_level = level < 0 ? 0 : static_cast<int>(std::min<long>(level, 0x7fffffff));
}

void zu_log_indent_vls(struct zu_vls *v) {
    ZU_CK_MAGIC(v, ZU_VLS_MAGIC, "zu_vls");
    if (indent_level > 0) zu_vls_spaces(v, static_cast<size_t>(indent_level));
}

void zu_log_add_hook(zu_hook_t func, void *clientdata) {
    zu_semaphore_acquire(ZU_SEM_LOG_HOOK);
    zu_hook_add(&log_hooks, func, clientdata);
    zu_semaphore_release(ZU_SEM_LOG_HOOK);
}

void zu_log_delete_hook(zu_hook_t func, void *clientdata) {
    zu_semaphore_acquire(ZU_SEM_LOG_HOOK);
    zu_hook_delete(&log_hooks, func, clientdata);
    zu_semaphore_release(ZU_SEM_LOG_HOOK);
}

void zu_log_hook_save_all(struct zu_hook_list *save_hlp) {
    zu_semaphore_acquire(ZU_SEM_LOG_HOOK);
    zu_hook_save_all(&log_hooks, save_hlp);
    zu_semaphore_release(ZU_SEM_LOG_HOOK);
}

void zu_log_hook_delete_all(void) {
    zu_semaphore_acquire(ZU_SEM_LOG_HOOK);
    zu_hook_delete_all(&log_hooks);
    zu_semaphore_release(ZU_SEM_LOG_HOOK);
}

void zu_log_hook_restore_all(const struct zu_hook_list *restore_hlp) {
    zu_semaphore_acquire(ZU_SEM_LOG_HOOK);
    zu_hook_restore_all(&log_hooks, restore_hlp);
    zu_semaphore_release(ZU_SEM_LOG_HOOK);
}

void zu_setlinebuf(FILE *fp) {
    if (!fp) return;
    if (setvbuf(fp, nullptr, _IOLBF, 2048) != 0) perror("zu_setlinebuf");
}

const char *zu_version(void) {
    static char banner[1024];
    zu_banner::build(banner, sizeof(banner), "The Zarvik Utility Library");
    return banner;
}
