// Directory creation, recursive clearing and filtered listing.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zu/argv.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/sort.h>
#include <zu/str.h>

namespace {

constexpr size_t kPathMax = 1024;

// Joins dir and name with a '/' unless dir already ends in one; false when it does not fit.
bool join_path(char *out, const char *dir, const char *name) {
    const size_t dlen = strlen(dir);
    const bool slash = dlen > 0 && dir[dlen - 1] == '/';
    const size_t total = dlen + (slash ? 0 : 1) + strlen(name);
    if (total > kPathMax - 1) return false;
    memcpy(out, dir, dlen);
    size_t n = dlen;
    if (!slash) out[n++] = '/';
    strcpy(out + n, name);
    return true;
}

bool present_at(int dfd, const char *name) {
    struct stat sb;
    return fstatat(dfd, name, &sb, AT_SYMLINK_NOFOLLOW) == 0;
}

// Deletes one entry relative to its directory, with the same forced retry as zu_file_delete:
// owner permissions are added once (never through a symbolic link) and put back on failure.
void delete_at(int dfd, const char *name, bool is_dir) {
    const int flags = is_dir ? AT_REMOVEDIR : 0;
    if (unlinkat(dfd, name, flags) == 0 || !present_at(dfd, name)) return;
    const int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat sb;
    if (fstat(fd, &sb) == 0) {
        const mode_t before = sb.st_mode & 07777;
        fchmod(fd, before | 0700);
        if (unlinkat(dfd, name, flags) != 0 && present_at(dfd, name)) fchmod(fd, before);
    }
    close(fd);
}

// Empties the directory open at dfd, whose path is dir_path.
//
// Clearing never follows a symbolic link and never acts on a cut path: entries are reached
// relative to their open parent without following links, a link is removed as a link, and an
// entry whose joined path would not fit the path buffer is refused rather than touched.
void clear_dir_at(int dfd, const char *dir_path) {
    const int list_fd = dup(dfd);
    if (list_fd < 0) return;
    DIR *d = fdopendir(list_fd);
    if (!d) {
        close(list_fd);
        return;
    }
    char joined[kPathMax];
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (!join_path(joined, dir_path, e->d_name)) {
            zu_log("zu_dirclear: path too long, not removed: %s/%s\n", dir_path, e->d_name);
            continue;
        }
        struct stat sb;
        if (fstatat(dfd, e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool is_dir = S_ISDIR(sb.st_mode);
        if (is_dir) {
            const int child =
                openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                clear_dir_at(child, joined);
                close(child);
            }
        }
        delete_at(dfd, e->d_name, is_dir);
    }
    closedir(d);
}

bool name_passes(const char *pattern, const char *name) {
    if (!pattern || !*pattern) return true;
    return zu_path_match(pattern, name, 0) == 0;
}

int compare_names(const void *a, const void *b, void *) {
    return zu_strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

}  // namespace

int zu_mkdir(const char *path) {
    if (!path) return 0;
    if (zu_file_exists(path, nullptr) || zu_file_directory(path)) return 1;

    // Walk up to the first ancestor that is a directory, remembering the missing ones
    zu_ptbl missing;
    zu_ptbl_init(&missing, 8, "zu_mkdir");
    char *current = zu_strdup(path);
    bool reachable = true;
    while (!zu_file_directory(current)) {
        char *parent = zu_path_dirname(current);
        if (current[0] == '\0' || strcmp(parent, current) == 0) {
            zu_free(parent, "zu_path_dirname");
            reachable = false;
            break;
        }
        zu_ptbl_ins(&missing, current);
        current = parent;
    }
    zu_free(current, "zu_mkdir");

    // Create them highest first, the requested path last
    for (int64_t n = missing.count - 1; n >= 0; --n) {
        auto *dir = static_cast<char *>(ZU_PTBL_GET(&missing, n));
        if (reachable) mkdir(dir, 0775);
        zu_free(dir, "zu_mkdir");
    }
    zu_ptbl_free(&missing);
    return reachable ? zu_file_directory(path) : 0;
}

int zu_dirclear(const char *path) {
    if (!path || !*path) return 0;
    struct stat sb;
    if (lstat(path, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            clear_dir_at(fd, path);
            close(fd);
        }
    }
    return zu_file_delete(path);
}

size_t zu_file_list(const char *dir, const char *pattern, char ***files) {
    if (!dir) {
        if (files) *files = static_cast<char **>(zu_calloc(1, sizeof(char *), "zu_file_list"));
        return 0;
    }
    size_t count = 0;
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d)) {
            if (name_passes(pattern, e->d_name)) ++count;
        }
        closedir(d);
    }
    if (!files) return count;

    auto **names = static_cast<char **>(zu_calloc(count + 1, sizeof(char *), "zu_file_list"));
    size_t stored = 0;
    if (DIR *d = opendir(dir)) {
        while (stored < count) {
            dirent *e = readdir(d);
            if (!e) break;
            if (name_passes(pattern, e->d_name)) names[stored++] = zu_strdup(e->d_name);
        }
        closedir(d);
    }
    // Entries that vanished between the two passes leave no gaps in the vector, and the count
    // answered is that of the names handed back.
    zu_sort(names, stored, sizeof(char *), compare_names, nullptr);
    *files = names;
    return stored;
}
