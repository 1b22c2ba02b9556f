// Tests on paths (existence, size, identity, permissions, type), deletion with a forced retry,
// and thin wrappers of the seek and read calls.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/semaphore.h>

namespace {

bool debug_paths() {
    return (zu_debug & ZU_DEBUG_PATHS) != 0;
}

bool not_found_error(int err) {
    return err == ENOENT || err == ENOTDIR;
}

// The owner, group and others bits for one access kind (4 read, 2 write, 1 execute).
int file_access(const char *path, int access) {
    if (!path || !*path) return 0;
    struct stat sb;
    if (stat(path, &sb) != 0) return 0;
    const unsigned bits = static_cast<unsigned>(sb.st_mode) & 0777u;

    unsigned owner_bit = 0;
    unsigned group_bit = 0;
    unsigned other_bit = 0;
    switch (access) {
        case 4:
            owner_bit = 0x100;
            group_bit = 0x20;
            other_bit = 0x04;
            break;
        case 2:
            owner_bit = 0x80;
            group_bit = 0x10;
            other_bit = 0x02;
            break;
        case 1:
            owner_bit = 0x40;
            group_bit = 0x08;
            other_bit = 0x01;
            break;
        default:
            zu_log("Error - unknown access level\n");
            return 0;
    }

    const uid_t uid = geteuid();
    const gid_t gid = getegid();

    // An owner without the owner bit is not refused here: group and others may still grant it.
    if (sb.st_uid == uid && (bits & owner_bit)) return 1;

    bool member = sb.st_gid == gid;
    if (!member) {
        char pwbuf[4096];
        char grbuf[16384];
        struct passwd pw;
        struct passwd *pwp = nullptr;
        struct group gr;
        struct group *grp = nullptr;
        if (getpwuid_r(uid, &pw, pwbuf, sizeof(pwbuf), &pwp) == 0 && pwp &&
            getgrgid_r(sb.st_gid, &gr, grbuf, sizeof(grbuf), &grp) == 0 && grp && grp->gr_mem) {
            for (char **m = grp->gr_mem; *m; ++m) {
                if (strcmp(*m, pwp->pw_name) == 0) {
                    member = true;
                    break;
                }
            }
        }
    }
    if (member) return (bits & (group_bit | other_bit)) ? 1 : 0;
    return (bits & other_bit) ? 1 : 0;
}

// The file type of path: S_IFMT bits, 0 when it cannot be read.
mode_t file_type(const char *path, bool follow) {
    if (!path || !*path) return 0;
    struct stat sb;
    const int r = follow ? stat(path, &sb) : lstat(path, &sb);
    if (r != 0) {
        if (!not_found_error(errno)) zu_log("Error: unable to get permissions for %s\n", path);
        return 0;
    }
    return sb.st_mode & S_IFMT;
}

bool path_present(const char *path) {
    struct stat sb;
    return stat(path, &sb) == 0;
}

}  // namespace

int zu_fchmod(int fd, unsigned long mode) {
    return fchmod(fd, static_cast<mode_t>(mode));
}

int zu_fseek(FILE *stream, int64_t offset, int whence) {
    return fseeko(stream, static_cast<off_t>(offset), whence);
}

int64_t zu_lseek(int fd, int64_t offset, int whence) {
    return lseek(fd, static_cast<off_t>(offset), whence);
}

int64_t zu_ftell(FILE *stream) {
    return ftello(stream);
}

const char *zu_file_null(void) {
    return "/dev/null";
}

int64_t zu_mread(int fd, void *buf, size_t n) {
    auto *out = static_cast<char *>(buf);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, out + got, n - got);
        if (r < 0) return r;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

int zu_file_exists(const char *path, int *fd) {
    if (debug_paths()) zu_log("Does [%s] exist? ", path ? path : "(null)");
    if (!path || !*path) {
        if (debug_paths()) zu_log("NO\n");
        return 0;
    }
    if (strcmp(path, "-") == 0) {
        if (fd) *fd = fileno(stdin);
        if (debug_paths()) zu_log("YES\n");
        return 1;
    }
    if (fd) *fd = open(path, O_RDONLY);
    const int found = path_present(path) ? 1 : 0;
    if (debug_paths()) zu_log(found ? "YES\n" : "NO\n");
    return found;
}

int zu_file_size(const char *path) {
    if (!zu_file_exists(path, nullptr)) return -1;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    struct stat sb;
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    const int r = fstat(fd, &sb);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    close(fd);
    if (r != 0) return -1;
    // A size beyond the 32-bit result is reported as -1, never as a wrapped value.
    if (sb.st_size < 0 || sb.st_size > INT_MAX) return -1;
    return static_cast<int>(sb.st_size);
}

int zu_file_same(const char *fn1, const char *fn2) {
    if (!fn1 || !fn2 || !*fn1 || !*fn2) return 0;
    if (strcmp(fn1, "-") == 0 && strcmp(fn2, "-") == 0) return 1;
    if (!zu_file_exists(fn1, nullptr) || !zu_file_exists(fn2, nullptr)) return 0;

    char *real1 = realpath(fn1, nullptr);
    char *real2 = realpath(fn2, nullptr);
    const bool equal = strcmp(real1 ? real1 : fn1, real2 ? real2 : fn2) == 0;
    free(real1);
    free(real2);
    if (equal) return 1;

    struct stat sb1;
    struct stat sb2;
    if (stat(fn1, &sb1) != 0 || stat(fn2, &sb2) != 0) return 0;
    return (sb1.st_dev == sb2.st_dev && sb1.st_ino == sb2.st_ino) ? 1 : 0;
}

int zu_file_readable(const char *path) {
    return file_access(path, 4);
}

int zu_file_writable(const char *path) {
    return file_access(path, 2);
}

int zu_file_executable(const char *path) {
    return file_access(path, 1);
}

int zu_file_directory(const char *path) {
    return file_type(path, true) == S_IFDIR ? 1 : 0;
}

int zu_file_symbolic(const char *path) {
    return file_type(path, false) == S_IFLNK ? 1 : 0;
}

int zu_file_delete(const char *path) {
    if (!path || !*path || strcmp(path, ".") == 0 || strcmp(path, "..") == 0) return 0;

    remove(path);

    int fd = -1;
    if (path_present(path) && (fd = open(path, O_RDONLY)) >= 0) {
        struct stat sb;
        if (fstat(fd, &sb) == 0) {
            const mode_t before = sb.st_mode & 07777;
            fchmod(fd, before | 0700);
            remove(path);
            if (path_present(path)) {
                fchmod(fd, before);
                close(fd);
                return 0;
            }
        } else {
            // Without the old mode there is nothing to put back: retry without changing it.
            if (debug_paths()) zu_log("Warning, fstat failed on file %s!", path);
            remove(path);
        }
    }
    if (fd >= 0) close(fd);
    return path_present(path) ? 0 : 1;
}
