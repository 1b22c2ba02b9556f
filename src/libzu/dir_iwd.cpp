// The current working directory, and the initial one, recorded once (at library load) and never
// changed afterwards.

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

namespace {

constexpr size_t kPathMax = 1024;

// The recorded directory; empty until the first call. Guarded by ZU_SEM_DIR.
char iwd_record[kPathMax];

bool path_exists(const char *path) {
    struct stat sb;
    return path[0] != '\0' && stat(path, &sb) == 0;
}

// Copies at most size - 1 characters of src into dst and terminates it.
void copy_cut(char *dst, const char *src, size_t size) {
    if (size == 0) return;
    const size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The current working directory in canonical form: getcwd, else $PWD, else ".".
void current_dir(char *out, size_t size) {
    char raw[kPathMax] = {0};
    char resolved[PATH_MAX] = {0};

    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    const bool have_cwd = getcwd(raw, sizeof(raw)) != nullptr;
    zu_semaphore_release(ZU_SEM_SYSCALL);

    if (have_cwd && path_exists(raw)) {
        const bool real = realpath(raw, resolved) != nullptr;
        copy_cut(out, real && path_exists(resolved) ? resolved : raw, size);
        return;
    }
    const char *pwd = getenv("PWD");
    if (pwd && path_exists(pwd)) {
        const bool real = realpath(pwd, resolved) != nullptr;
        copy_cut(out, real && path_exists(resolved) ? resolved : pwd, size);
        return;
    }
    copy_cut(out, ".", size);
}

}  // namespace

char *zu_getcwd(char *buf, size_t size) {
    char *out = buf;
    if (!out) {
        out = static_cast<char *>(zu_malloc(kPathMax, "zu_getcwd"));
        size = kPathMax;
    }
    current_dir(out, size);
    return out;
}

char *zu_getiwd(char *buf, size_t size) {
    char *out = buf;
    if (!out) {
        out = static_cast<char *>(zu_malloc(kPathMax, "zu_getiwd"));
        size = kPathMax;
    }
    zu_semaphore_acquire(ZU_SEM_DIR);
    if (iwd_record[0] == '\0') current_dir(iwd_record, sizeof(iwd_record));
    copy_cut(out, iwd_record, size);
    zu_semaphore_release(ZU_SEM_DIR);
    return out;
}
