// Fatal errors: zu_bomb, zu_exit, zu_badmagic, the bomb hook list and the recovery arrays.

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/vls.h>

int zu_debug = 0;
int zu_setjmp_valid[MAX_PSW + 1];
jmp_buf zu_jmpbuf[MAX_PSW + 1];

namespace {

// Changed from one thread while no parallel work runs; read by zu_bomb on any thread.
zu_hook_list bomb_hooks = {0, 0, nullptr};

constexpr char kCoreNotice[] = "Causing intentional core dump due to debug flag\n";

// The calling thread's slot in the recovery arrays, or -1 when its worker number has none.
int recovery_slot() {
    const int w = zu_parallel_id();
    return (w >= 0 && w <= MAX_PSW) ? w : -1;
}

// The reporting steps shared by zu_bomb and zu_exit: the message on stderr, the fail-safe
// reserve handed back, the bomb hooks run.
void bomb_report(const char *str) {
    if (str && *str) {
        fprintf(stderr, "\n%s\n", str);
        fflush(stderr);
    }
    // Taken with an atomic exchange: two workers failing at once must not free it twice.
    if (void *reserve = __atomic_exchange_n(&zu_malloc_reserve, nullptr, __ATOMIC_ACQ_REL))
        free(reserve);
    zu_hook_call(&bomb_hooks, const_cast<char *>(str));
}

void tty_write(int fd, const char *data, size_t len) {
    if (write(fd, data, len) != static_cast<ssize_t>(len)) perror("write failed");
}

}  // namespace

void zu_bomb(const char *str) {
    bomb_report(str);

    const int w = recovery_slot();
    if (w >= 0 && zu_setjmp_valid[w]) longjmp(zu_jmpbuf[w], 1);

    int fd = open("/dev/tty", O_WRONLY);
    if (fd >= 0) {
        if (str && *str) {
            tty_write(fd, str, strlen(str));
            tty_write(fd, "\n", 1);
        }
        close(fd);
    }

    if (!(zu_debug & ZU_DEBUG_COREDUMP)) exit(12);

    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    fputs(kCoreNotice, stdout);
    fputs(kCoreNotice, stderr);
    fflush(stdout);
    fflush(stderr);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    fd = open("/dev/tty", O_WRONLY);
    if (fd >= 0) {
        tty_write(fd, kCoreNotice, sizeof(kCoreNotice) - 1);
        close(fd);
    }
    abort();
}

void zu_exit(int status, const char *fmt, ...) {
    if (!fmt || !*fmt) exit(status);

    zu_vls msg = ZU_VLS_EMPTY;
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(&msg, fmt, ap);
    va_end(ap);

    const int w = recovery_slot();
    if (w < 0) {
        // No recovery slot for this worker number: run the same reporting steps directly.
        bomb_report(zu_vls_cstr(&msg));
    } else {
        // Arm recovery on our own worker so that zu_bomb reports, runs the hooks and comes back
        // here instead of touching the terminal or aborting.
        zu_setjmp_valid[w] = 1;
        if (setjmp(zu_jmpbuf[w]) == 0) zu_bomb(zu_vls_cstr(&msg));
        zu_setjmp_valid[w] = 0;
    }
    zu_vls_free(&msg);
    exit(status);
}

void zu_badmagic(const void *ptr, uint32_t magic, const char *str, const char *file, int line) {
    char buf[512];
    if (!str) str = "(null)";
    if (!file) file = "(null)";
    if (!ptr) {
        snprintf(buf, sizeof(buf), "ERROR: NULL %s pointer, file %s, line %d\n", str, file, line);
    } else if (reinterpret_cast<uintptr_t>(ptr) & 7) {
        snprintf(buf, sizeof(buf), "ERROR: %p mis-aligned %s pointer, file %s, line %d\n", ptr, str,
                 file, line);
    } else {
        const uint32_t found = *static_cast<const uint32_t *>(ptr);
        if (found != magic) {
            snprintf(buf, sizeof(buf),
                     "ERROR: bad pointer %p: s/b %s(x%lx), was %s(x%lx), file %s, line %d\n", ptr,
                     str, static_cast<unsigned long>(magic), zu_identify_magic(found),
                     static_cast<unsigned long>(found), file, line);
        } else {
            snprintf(buf, sizeof(buf), "ERROR: bad %s pointer %p @ file %s:%d\n", str, ptr, file,
                     line);
        }
    }
    zu_bomb(buf);
}

void zu_bomb_add_hook(zu_hook_t func, void *clientdata) {
    zu_hook_add(&bomb_hooks, func, clientdata);
}

void zu_bomb_save_all_hooks(struct zu_hook_list *save_hlp) {
    zu_hook_save_all(&bomb_hooks, save_hlp);
}

void zu_bomb_delete_all_hooks(void) {
    zu_hook_delete_all(&bomb_hooks);
}

void zu_bomb_restore_hooks(const struct zu_hook_list *restore_hlp) {
    zu_hook_restore_all(&bomb_hooks, restore_hlp);
}
