// Mapped files: a process-wide cache of read-only file images keyed by path and application tag,
// each image shared and use-counted until nobody holds it.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/semaphore.h>
#include <zu/str.h>

namespace {

// The cache: pointers to separately allocated records, in insertion order. Guarded by
// ZU_SEM_MAPPEDFILE, together with the use count of every record.
zu_mapped_file **cache = nullptr;
size_t cache_len = 0;
size_t cache_cap = 0;

bool debugging() {
    return (zu_debug & ZU_DEBUG_MAPPED_FILE) != 0;
}

// Holds one named semaphore for a scope.
class SemaphoreHold {
  public:
    explicit SemaphoreHold(int sem) : sem_(sem) { zu_semaphore_acquire(sem_); }
    ~SemaphoreHold() { zu_semaphore_release(sem_); }
    SemaphoreHold(const SemaphoreHold &) = delete;
    SemaphoreHold &operator=(const SemaphoreHold &) = delete;

  private:
    int sem_;
};

const char *tag_text(const char *appl) {
    return appl ? appl : "";
}

const char *tag_shown(const char *appl) {
    return appl ? appl : "(NULL)";
}

int open_readonly(const char *path) {
    SemaphoreHold hold(ZU_SEM_SYSCALL);
    return open(path, O_RDONLY);
}

int fstat_locked(int fd, struct stat *sb) {
    SemaphoreHold hold(ZU_SEM_SYSCALL);
    return fstat(fd, sb);
}

void close_locked(int fd) {
    SemaphoreHold hold(ZU_SEM_SYSCALL);
    close(fd);
}

// The first cached record for the pair (name, tag), a null tag being the empty one.
zu_mapped_file *find_cached(const char *name, const char *appl) {
    SemaphoreHold hold(ZU_SEM_MAPPEDFILE);
    for (size_t i = 0; i < cache_len; i++) {
        zu_mapped_file *mp = cache[i];
        if (mp && strcmp(mp->name, name) == 0 && strcmp(tag_text(mp->appl), tag_text(appl)) == 0)
            return mp;
    }
    return nullptr;
}

// Whether the cached image still matches the file on disk; a file that cannot be examined counts
// as unchanged.
bool still_current(zu_mapped_file *mp, const char *name) {
    int fd = open_readonly(name);
    if (fd < 0) return true;
    struct stat sb;
    int rc = fstat_locked(fd, &sb);
    close_locked(fd);
    if (rc != 0) return true;
    if (static_cast<size_t>(sb.st_size) == mp->buflen && sb.st_mtime == mp->modtime) return true;
    if (debugging()) {
        if (static_cast<size_t>(sb.st_size) != mp->buflen)
            zu_log(
                "zu_open_mapped_file(%s) WARNING: File size changed from %zu to %jd, opening "
                "new version.\n",
                name, mp->buflen, static_cast<intmax_t>(sb.st_size));
        else
            zu_log(
                "zu_open_mapped_file(%s) WARNING: File modified since last mapped, opening new "
                "version.\n",
                name);
    }
    return false;
}

// Reads the whole file into a zeroed heap buffer with one spare zero byte; null on failure.
void *read_heap_copy(int fd, size_t size, const char *name) {
    char *copy = static_cast<char *>(zu_calloc(1, size + 1, "zu_mapped_file heap copy"));
    size_t total = 0;
    bool read_failed = false;
    {
        SemaphoreHold hold(ZU_SEM_SYSCALL);
        while (total < size) {
            size_t piece = size - total;
            if (piece > static_cast<size_t>(INT_MAX)) piece = INT_MAX;
            ssize_t got = read(fd, copy + total, piece);
            if (got < 0) {
                perror("read");
                read_failed = true;
                break;
            }
            if (got == 0) break;  // the file ended early
            total += static_cast<size_t>(got);
        }
        if (!read_failed && total != size) perror(name);
    }
    if (read_failed || total != size) {
        zu_free(copy, "zu_mapped_file heap copy");
        return nullptr;
    }
    return copy;
}

// Appends a record to the cache, growing it from 8 slots by doubling.
void cache_append(zu_mapped_file *mp) {
    if (cache_len == cache_cap) {
        size_t new_cap = cache_cap ? cache_cap * 2 : 8;
        cache = static_cast<zu_mapped_file **>(
            zu_realloc(cache, new_cap * sizeof(zu_mapped_file *), "zu_mapped_file cache"));
        memset(cache + cache_cap, 0, (new_cap - cache_cap) * sizeof(zu_mapped_file *));
        cache_cap = new_cap;
    }
    cache[cache_len++] = mp;
}

// Builds and caches a new record from the file open on fd (left open); null when the file
// cannot be examined, is empty, or can be neither mapped nor read.
zu_mapped_file *map_descriptor(int fd, const char *name, const char *appl) {
    zu_mapped_file mf = {};
    struct stat sb;
    bool ok = false;
    if (fstat_locked(fd, &sb) != 0) {
        perror("fstat");
    } else if (sb.st_size == 0) {
        zu_log("zu_open_mapped_file(%s) 0-length file\n", name);
    } else {
        mf.uses = 1;
        mf.buflen = static_cast<size_t>(sb.st_size);
        mf.modtime = sb.st_mtime;
        void *image;
        {
            SemaphoreHold hold(ZU_SEM_SYSCALL);
            image = mmap(nullptr, mf.buflen, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        if (image != MAP_FAILED) {
            mf.buf = image;
            mf.is_mapped = 1;
            ok = true;
        } else {
            if (debugging()) perror("mmap");
            mf.buf = read_heap_copy(fd, mf.buflen, name);
            ok = mf.buf != nullptr;
        }
    }
    if (!ok) {
        if (debugging())
            zu_log("zu_open_mapped_file(%s, %s) can't open file\n", name, tag_shown(appl));
        return nullptr;
    }
    mf.name = zu_strdup(name);
    mf.appl = appl ? zu_strdup(appl) : nullptr;
    if (debugging()) zu_pr_mapped_file("1st_open", &mf);
    zu_mapped_file *mp;
    ZU_ALLOC(mp, zu_mapped_file);
    *mp = mf;
    SemaphoreHold hold(ZU_SEM_MAPPEDFILE);
    cache_append(mp);
    return mp;
}

}  // namespace

struct zu_mapped_file *zu_open_mapped_file(const char *name, const char *appl) {
    if (!name) return nullptr;
    if (debugging()) zu_log("zu_open_mapped_file(%s , %s)\n", name, tag_shown(appl));

    // Reuse the cached image while the file on disk is unchanged.
    if (zu_mapped_file *found = find_cached(name, appl)) {
        if (still_current(found, name)) {
            SemaphoreHold hold(ZU_SEM_MAPPEDFILE);
            found->uses++;
            return found;
        }
        // Stale: drop its tag so that tagged lookups pass it by; its users keep it.
        SemaphoreHold hold(ZU_SEM_MAPPEDFILE);
        zu_free(found->appl, "zu_mapped_file appl");
        found->appl = nullptr;
    }

    int fd = open_readonly(name);
    if (fd < 0) {
        if (debugging()) {
            perror("open");
            zu_log("zu_open_mapped_file(%s, %s) can't open file\n", name, tag_shown(appl));
        }
        return nullptr;
    }
    zu_mapped_file *mp = map_descriptor(fd, name, appl);
    close_locked(fd);
    return mp;
}

struct zu_mapped_file *zu_open_mapped_file_fd(int fd, const char *name, const char *appl) {
    if (fd < 0 || !name) return nullptr;
    if (debugging()) zu_log("zu_open_mapped_file_fd(%d, %s , %s)\n", fd, name, tag_shown(appl));
    return map_descriptor(fd, name, appl);
}

struct zu_mapped_file *zu_open_mapped_file_with_path(char *const *pathp, const char *name,
                                                     const char *appl) {
    ZU_ASSERT(name != NULL);
    ZU_ASSERT(pathp != NULL);
    if (name[0] == '/') return zu_open_mapped_file(name, appl);

    char joined[1024];
    for (char *const *dir = pathp; *dir; dir++) {
        snprintf(joined, sizeof joined, "%s/%s", *dir, name);
        if (zu_mapped_file *mp = zu_open_mapped_file(joined, appl)) return mp;
    }
    return nullptr;
}

int zu_close_mapped_file(struct zu_mapped_file *mp) {
    if (!mp) return 0;
    if (debugging()) zu_pr_mapped_file("close:uses--", mp);
    SemaphoreHold hold(ZU_SEM_MAPPEDFILE);
    mp->uses--;
    return 0;
}

int zu_free_mapped_files(int verbose) {
    if (debugging()) zu_log("zu_free_mapped_files(verbose=%d)\n", verbose);

    SemaphoreHold hold(ZU_SEM_MAPPEDFILE);
    size_t i = 0;
    while (i < cache_len) {
        zu_mapped_file *mp = cache[i];
        if (mp->uses > 0) {
            i++;
            continue;
        }
        if (verbose || debugging()) zu_pr_mapped_file("freeing", mp);
        mp->apbuf = nullptr;  // the application's to free
        if (mp->is_mapped) {
            SemaphoreHold sys(ZU_SEM_SYSCALL);
            if (munmap(mp->buf, mp->buflen) != 0) perror("munmap");
        } else {
            zu_free(mp->buf, "zu_mapped_file heap copy");
        }
        zu_free(mp->name, "zu_mapped_file name");
        zu_free(mp->appl, "zu_mapped_file appl");
        memset(mp, 0, sizeof *mp);
        zu_free(mp, "zu_mapped_file");
        // Close the gap; the same index is visited again.
        memmove(cache + i, cache + i + 1, (cache_len - i - 1) * sizeof(zu_mapped_file *));
        cache[--cache_len] = nullptr;
    }
    if (cache_len == 0 && cache) {
        zu_free(cache, "zu_mapped_file cache");
        cache = nullptr;
        cache_cap = 0;
    }
    return 0;
}

void zu_pr_mapped_file(const char *title, const struct zu_mapped_file *mp) {
    if (!mp) return;
    zu_log("%p mapped_file %s %p len=%zu mapped=%d, uses=%d %s\n", static_cast<const void *>(mp),
           mp->name, mp->buf, mp->buflen, mp->is_mapped, mp->uses, title);
}
