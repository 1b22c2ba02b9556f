// Temporary files, created private and uniquely named in the user's temporary directory and
// deleted at normal exit, and short names that differ between processes and threads.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/temp_file.h>
#include <zu/vls.h>

namespace {

// One recorded temporary file.
struct TempEntry {
    zu_vls path;
    int fd;       // -1 once closed
    pid_t owner;  // the process that created the file
    dev_t dev;    // identity of the file, to recognise its descriptor at exit
    ino_t ino;
};

// The list of temporary files: the first 8 entries in a built-in array, then on the heap. Not
// locked: callers serialise zu_temp_file.
constexpr size_t kBuiltinEntries = 8;
TempEntry builtin_entries[kBuiltinEntries];
TempEntry *entries = builtin_entries;
size_t entry_count = 0;
size_t entry_capacity = kBuiltinEntries;
bool exit_handler_registered = false;

// The result buffer of zu_temp_file_name when the caller gives none.
char unique_name[25];

constexpr size_t kPathMax = 1024;
constexpr int kRandomChars = 7;
constexpr int kCreateAttempts = 1000;

bool usable_dir(const char *dir) {
    return dir && dir[0] && zu_file_writable(dir) && zu_file_executable(dir);
}

// The directory for new temporary files.
const char *temp_dir() {
    if (const char *d = getenv("TMPDIR"); usable_dir(d)) return d;
    if (const char *d = getenv("TEMP"); usable_dir(d)) return d;
    if (const char *d = getenv("TMP")) return d;  // taken as it is, also when empty
    static const char *const fallbacks[] = {"C:\\TEMP", "C:\\WINDOWS\\TEMP", "/tmp", "/usr/tmp",
                                            "/var/tmp"};
    for (const char *d : fallbacks)
        if (usable_dir(d)) return d;
    return ".";
}

// Fills n characters with random letters and digits.
void random_chars(char *out, int n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: mix the clock, the process id and a counter.
        static unsigned long counter = 0;
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 20) ^ ++counter;
        for (unsigned char &b : bytes) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    for (int i = 0; i < n; i++) out[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
}

// Replaces the last seven characters of the template (len characters long) and creates the file
// exclusively with mode 0600, trying new characters while the name is taken. The platform's
// mkstemp randomises only six characters, hence this loop of our own. -1 with errno on failure.
int create_unique(char *path, int len) {
    if (len < kRandomChars || static_cast<size_t>(len) >= kPathMax) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < kCreateAttempts; attempt++) {
        random_chars(path + len - kRandomChars, kRandomChars);
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// At normal exit: close and delete the files that this process created.
void remove_temp_files() {
    const pid_t self = getpid();
    for (size_t i = 0; i < entry_count; i++) {
        TempEntry &e = entries[i];
        // Only the creating process removes its files: a forked child that exits leaves the
        // parent's files alone.
        if (e.owner != self) continue;
        if (e.fd != -1) {
            // The caller may have closed the stream, and the number may now belong to another
            // file: close it only while it still refers to this temporary file.
            struct stat sb;
            if (fstat(e.fd, &sb) == 0 && sb.st_dev == e.dev && sb.st_ino == e.ino) close(e.fd);
            e.fd = -1;
        }
        zu_file_delete(zu_vls_cstr(&e.path));
        zu_vls_free(&e.path);
    }
    entry_count = 0;
}

void record_temp_file(const char *path, int fd) {
    if (entry_count == entry_capacity) {
        size_t new_capacity = entry_capacity * 2;
        if (entries == builtin_entries) {
            auto *moved = static_cast<TempEntry *>(
                zu_malloc(new_capacity * sizeof(TempEntry), "zu_temp_file list"));
            memcpy(moved, builtin_entries, sizeof builtin_entries);
            entries = moved;
        } else {
            entries = static_cast<TempEntry *>(
                zu_realloc(entries, new_capacity * sizeof(TempEntry), "zu_temp_file list"));
        }
        entry_capacity = new_capacity;
    }
    TempEntry &e = entries[entry_count];
    zu_vls_init(&e.path);
    zu_vls_strcpy(&e.path, path);
    e.fd = fd;
    e.owner = getpid();
    struct stat sb;
    if (fstat(fd, &sb) == 0) {
        e.dev = sb.st_dev;
        e.ino = sb.st_ino;
    } else {
        e.dev = 0;
        e.ino = 0;
    }
    if (entry_count++ == 0 && !exit_handler_registered) {
        exit_handler_registered = true;
        atexit(remove_temp_files);
    }
}

}  // namespace

FILE *zu_temp_file(char *fname, size_t fnamelen) {
    const char *dir = temp_dir();
    const size_t dir_len = strlen(dir);
    char path[kPathMax];
    int len;
    if (dir_len > 1 && dir[dir_len - 1] == '/')
        len = snprintf(path, sizeof path, "%sZarvik_temp_XXXXXXX", dir);
    else
        len = snprintf(path, sizeof path, "%s%cZarvik_temp_XXXXXXX", dir, '/');

    // Owner read and write only, whatever the process's file-creation mask.
    mode_t old_mask = umask(0177);
    int fd = create_unique(path, len);
    umask(old_mask);
    if (fd < 0) {
        perror("mkstemp");
        zu_log("WARNING: Unable to create a temporary file\n");
        return nullptr;
    }

    if (fname) {
        const size_t cap = fnamelen < kPathMax ? fnamelen : kPathMax;
        const size_t path_len = strlen(path);
        if (cap < path_len)
            zu_log(
                "INTERNAL ERROR: zu_temp_file filepath buffer size is insufficient (%zu < %zu)\n",
                cap, path_len);
        if (cap > 0) snprintf(fname, cap, "%s", path);
    }

    FILE *fp = fdopen(fd, "wb+");
    if (!fp) {
        perror("fdopen");
        zu_log("WARNING: Unable to create a temporary file\n");
        close(fd);
        return nullptr;
    }
    record_temp_file(path, fd);
    return fp;
}

char *zu_temp_file_name(char *buf, size_t buflen) {
    const char *prefix = (buf && buf[0]) ? buf : "Zarvik";
    // Built aside first: the caller's buffer may be the static one.
    char name[sizeof unique_name] = {};
    snprintf(name, sizeof name, "%s_%d_%d", prefix, static_cast<int>(getpid()),
             static_cast<int>(gettid()));
    memcpy(unique_name, name, sizeof unique_name);

    if (buflen != 0 && buf && unique_name[0]) {
        const size_t n = buflen < sizeof unique_name ? buflen : sizeof unique_name;
        memcpy(buf, unique_name, n - 1);
        buf[n - 1] = '\0';
        return buf;
    }
    return unique_name;
}
