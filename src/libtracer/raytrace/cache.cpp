// The preparation cache: keeps the prepared form of primitives whose function-table row can
// serialise it as v5 objects under a directory, named by a name-based UUID of the primitive's
// stored body and its placement matrix, and loads them again in later tree loads.
//
// The directory is shared by every process of the user and may be reached by others, so it is
// handled defensively: every directory the cache creates is made 0700; below the cache
// directory every file is reached through a directory descriptor (openat, mkdirat, unlinkat,
// renameat2) and no link is ever followed; directories not owned by the effective user, or
// writable by group or others, disable the cache; an entry is used only when it is a regular
// file of the user, and every length it announces is bounded before anything is allocated.

#include "cache_private.h"

#include <errno.h>
#include <fcntl.h>
#include <lz4.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <dirent.h>
#include <unistd.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zu/avs.h>
#include <zu/dir.h>
#include <zu/external.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/uuid.h>

#include <string>

namespace {

// The version of the directory layout this code writes into "format".
constexpr int kFormatVersion = 3;

// The namespace of the first of the two name-based UUIDs that make a key; fixed for all builds,
// so that every build computes the same keys.
constexpr uint8_t kKeyNamespace[ZU_UUID_BYTES] = {0x00, 0x28, 0xca, 0xf9, 0x66, 0x26, 0x86, 0x75,
                                                  0x27, 0x03, 0xb5, 0x49, 0xe2, 0x08, 0x5b, 0x13};

constexpr size_t kKeyLength = 36;
constexpr int kMajorTypeBinaryMime = 10;
constexpr const char *kMimeType = "zarvik/cache";
constexpr const char *kMappedTag = "rt_cache";

// A serialised size must stay below this, and a body's announced size too.
constexpr uint64_t kMaxSerialised = 2147483647ULL;
// An LZ4 block expands at most about 255 times (plus a few bytes): a body announcing more than
// this for its block length cannot be honest.
constexpr uint64_t kMaxExpansion = 255;
constexpr uint64_t kExpansionSlack = 16;
// The format file's first line is read up to this many bytes.
constexpr size_t kFormatLineMax = 64;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void warn(const struct rt_cache *cache, const char *path, const char *text) {
    cache->log("  CACHE  %s\n", path);
    cache->log("WARNING: ^ %s\n", text);
}

void close_fd(int *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

bool owner_only_writes(const struct stat &sb) {
    return sb.st_uid == geteuid() && (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Permission tests on the owner's bits of a directory that the user owns; these hold whoever
// runs, root included.
bool dir_readable(const struct stat &sb) {
    return (sb.st_mode & (S_IRUSR | S_IXUSR)) == (S_IRUSR | S_IXUSR);
}
bool dir_writable(const struct stat &sb) {
    return (sb.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
}

std::string join(const char *dir, const char *name) {
    std::string out(dir);
    out += '/';
    out += name;
    return out;
}

// Creates path and its missing parents, each 0700; true when path is then a directory.
bool make_dirs(const char *path) {
    std::string prefix;
    const std::string full(path);
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = full.find('/', pos + 1);
        prefix = full.substr(0, pos);
        if (prefix.empty()) continue;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat sb;
    return stat(path, &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The wall time in microseconds.
long long now_usec() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (long long)tv.tv_sec * 1000000LL + tv.tv_usec;
}

// A unique name beside `name` in the same directory, for a file being written.
std::string temp_name(const char *name) {
    char buf[kKeyLength + 96];
    snprintf(buf, sizeof buf, "%s.%d.%d.%lld", name, (int)getpid(), zu_parallel_id(), now_usec());
    return buf;
}

// Writes all of bytes to fd; false on any failure or short write.
bool write_all(int fd, const uint8_t *bytes, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        len -= (size_t)n;
    }
    return true;
}

// Publishes the file `from` of the directory as `to` unless `to` exists: 0, or -1 with errno
// (EEXIST when another file holds the name). Where the file system cannot rename without
// replacing, a hard link gives the same guarantee.
int publish(int dir_fd, const char *from, const char *to) {
    if (renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (linkat(dir_fd, from, dir_fd, to, 0) != 0) return -1;
    unlinkat(dir_fd, from, 0);
    return 0;
}

bool is_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether name has the shape of a key: groups of 8, 4, 4, 4 and 12 of [A-Z0-9] joined by '-'.
bool is_key_name(const char *name) {
    if (strlen(name) != kKeyLength) return false;
    for (size_t i = 0; i < kKeyLength; i++) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !is_key_char(name[i])) return false;
    }
    return true;
}

bool is_subdir_name(const char *name) {
    return strlen(name) == 2 && is_key_char(name[0]) && is_key_char(name[1]);
}

// Calls fn(name) for every entry of the directory open on dir_fd (the descriptor stays open).
template <typename Fn>
void for_each_entry(int dir_fd, Fn fn) {
    const int fd = openat(dir_fd, ".", kDirFlags);
    if (fd < 0) return;
    DIR *dp = fdopendir(fd);
    if (!dp) {
        close(fd);
        return;
    }
    while (struct dirent *de = readdir(dp)) fn(de->d_name);
    closedir(dp);
}

// Removes what an older layout left: in every key subdirectory of "objects", the regular files
// named like keys, then the subdirectory; then "objects" and "format". Links and anything else
// of another shape are left alone (and keep their directories).
void purge_old_layout(struct rt_cache *cache) {
    if (cache->objects_fd >= 0) {
        for_each_entry(cache->objects_fd, [cache](const char *sub) {
            if (!is_subdir_name(sub)) return;
            const int sub_fd = openat(cache->objects_fd, sub, kDirFlags);
            if (sub_fd < 0) return;
            for_each_entry(sub_fd, [sub_fd](const char *name) {
                struct stat sb;
                if (!is_key_name(name)) return;
                if (fstatat(sub_fd, name, &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode))
                    return;
                unlinkat(sub_fd, name, 0);
            });
            close(sub_fd);
            unlinkat(cache->objects_fd, sub, AT_REMOVEDIR);
        });
        close_fd(&cache->objects_fd);
    }
    unlinkat(cache->dir_fd, "objects", AT_REMOVEDIR);
    unlinkat(cache->dir_fd, "format", 0);
}

// Marks the cache read-only; the first cause is reported.
void set_read_only(struct rt_cache *cache, const char *path) {
    if (!cache->read_only) warn(cache, path, "Location is READ-ONLY.");
    cache->read_only = 1;
}

// Writes a new format file holding this layout's version, published without replacing one that
// another process wrote meanwhile. False (after the warning) when it cannot be written.
bool write_format_file(struct rt_cache *cache, const std::string &format_path) {
    const std::string tmp = temp_name("format");
    const int fd = openat(cache->dir_fd, tmp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        warn(cache, format_path.c_str(), "Cannot create format file.  Caching disabled.");
        return false;
    }
    char text[16];
    const int n = snprintf(text, sizeof text, "%d\n", kFormatVersion);
    const bool wrote = write_all(fd, reinterpret_cast<const uint8_t *>(text), (size_t)n);
    close(fd);
    if (!wrote) {
        unlinkat(cache->dir_fd, tmp.c_str(), 0);
        warn(cache, format_path.c_str(), "Cannot set version in format file.  Caching disabled.");
        return false;
    }
    if (publish(cache->dir_fd, tmp.c_str(), "format") != 0) {
        const int err = errno;
        unlinkat(cache->dir_fd, tmp.c_str(), 0);
        if (err != EEXIST) {
            warn(cache, format_path.c_str(), "Cannot set version in format file.  Caching disabled.");
            return false;
        }
        // Another process created it first; it is read like any existing one.
    }
    return true;
}

// Sets up the directory, its format file and its objects directory; false (after the warning)
// when caching is disabled.
bool init_dir(struct rt_cache *cache) {
    close_fd(&cache->objects_fd);
    close_fd(&cache->dir_fd);
    const char *dir = cache->dir;

    cache->dir_fd = open(dir, kDirFlags);
    if (cache->dir_fd < 0 && errno == ENOENT) {
        if (!make_dirs(dir)) {
            warn(cache, dir, "Cannot create cache directory.  Caching disabled.");
            return false;
        }
        cache->dir_fd = open(dir, kDirFlags);
    }
    if (cache->dir_fd < 0) {
        const int err = errno;
        struct stat sb;
        if (err == ENOTDIR || err == ELOOP || (lstat(dir, &sb) == 0 && !S_ISDIR(sb.st_mode)))
            warn(cache, dir, "Location must be a directory.  Caching disabled.");
        else
            warn(cache, dir, "Location must be readable.  Caching disabled.");
        return false;
    }
    struct stat sb;
    if (fstat(cache->dir_fd, &sb) != 0 || !S_ISDIR(sb.st_mode)) {
        warn(cache, dir, "Location must be a directory.  Caching disabled.");
        return false;
    }
    // A directory of another user, or one that group or others may write, could have entries
    // planted or swapped under us: no cache.
    if (!owner_only_writes(sb)) {
        warn(cache, dir, "Directory is not writable.  Caching disabled.");
        return false;
    }
    if (!dir_readable(sb)) {
        warn(cache, dir, "Location must be readable.  Caching disabled.");
        return false;
    }
    if (!dir_writable(sb)) set_read_only(cache, dir);

    // The format file: an existing one is only read; a missing one is written through a
    // temporary file published without replacing, like the objects.
    const std::string format_path = join(dir, "format");
    if (fstatat(cache->dir_fd, "format", &sb, AT_SYMLINK_NOFOLLOW) != 0) {
        if (cache->read_only) {
            warn(cache, format_path.c_str(), "Cannot create format file.  Caching disabled.");
            return false;
        }
        if (!write_format_file(cache, format_path)) return false;
    } else if (S_ISDIR(sb.st_mode)) {
        warn(cache, format_path.c_str(),
             "Directory blocking format file creation.  Caching disabled.");
        return false;
    } else if (S_ISREG(sb.st_mode) && (sb.st_mode & S_IWUSR) == 0) {
        set_read_only(cache, format_path.c_str());
    }

    // The objects directory: made 0700, opened without following a link, held to the same
    // ownership rule as the cache directory.
    const std::string objects_path = join(dir, "objects");
    cache->objects_fd = openat(cache->dir_fd, "objects", kDirFlags);
    if (cache->objects_fd < 0 && errno == ENOENT) {
        if (cache->read_only || (mkdirat(cache->dir_fd, "objects", 0700) != 0 && errno != EEXIST)) {
            warn(cache, objects_path.c_str(), "Cannot create objects directory.  Caching disabled.");
            return false;
        }
        cache->objects_fd = openat(cache->dir_fd, "objects", kDirFlags);
    }
    if (cache->objects_fd < 0 || fstat(cache->objects_fd, &sb) != 0) {
        warn(cache, objects_path.c_str(), "Cannot initialize objects directory.  Caching disabled.");
        return false;
    }
    if (!owner_only_writes(sb)) {
        warn(cache, objects_path.c_str(), "Directory is not writable.  Caching disabled.");
        return false;
    }
    if (!dir_writable(sb)) set_read_only(cache, objects_path.c_str());
    return true;
}

// Reads the version in the format file's first line; false (after the warning) when there is
// none.
bool read_version(struct rt_cache *cache, int *version) {
    const std::string format_path = join(cache->dir, "format");
    struct stat sb;
    if (fstatat(cache->dir_fd, "format", &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode) ||
        (sb.st_mode & S_IRUSR) == 0) {
        warn(cache, format_path.c_str(), "Cannot read format file.  Caching disabled.");
        return false;
    }
    const int fd = openat(cache->dir_fd, "format", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        perror("fopen");
        warn(cache, format_path.c_str(), "Cannot open format file.  Caching disabled.");
        return false;
    }
    char line[kFormatLineMax + 1];
    ssize_t got;
    do {
        got = read(fd, line, kFormatLineMax);
    } while (got < 0 && errno == EINTR);
    close(fd);
    if (got < 0) got = 0;
    line[got] = '\0';
    if (char *nl = strchr(line, '\n')) *nl = '\0';
    if (line[0] == '\0') {
        warn(cache, format_path.c_str(), "Cannot read format file.  Caching disabled.");
        return false;
    }
    // A decimal integer, leading blanks and a sign allowed, as "%d" reads it.
    char *end = nullptr;
    errno = 0;
    const long v = strtol(line, &end, 10);
    if (end == line || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        warn(cache, format_path.c_str(), "Cannot get version from format file.  Caching disabled.");
        return false;
    }
    *version = (int)v;
    return true;
}

// Releases a record that holds no entries yet.
void free_record(struct rt_cache *cache) {
    close_fd(&cache->objects_fd);
    close_fd(&cache->dir_fd);
    if (cache->entries) zu_hash_destroy(cache->entries);
    zu_free(cache, "rt_cache");
}

// Initialises the directory, upgrades an older layout once, and returns the cache, or null.
struct rt_cache *open_dir(const char *dir) {
    auto *cache = static_cast<struct rt_cache *>(zu_calloc(1, sizeof(struct rt_cache), "rt_cache"));
    snprintf(cache->dir, sizeof cache->dir, "%s", dir);
    cache->log = zu_log;
    cache->dir_fd = -1;
    cache->objects_fd = -1;

    int version = 0;
    if (!init_dir(cache) || !read_version(cache, &version)) {
        free_record(cache);
        return nullptr;
    }
    bool redo = false;
    if (version == 0) {
        // The first layout: a single store beside the format file.
        unlinkat(cache->dir_fd, "rt.db", 0);
        redo = unlinkat(cache->dir_fd, "format", 0) == 0;
    } else if (version == 1 || version == 2) {
        purge_old_layout(cache);
        redo = true;
    } else if (version > kFormatVersion) {
        zu_log("NOTE: Cache at %s was created with a newer version of %s\n", cache->dir, "Zarvik");
        zu_log("      Delete or move folder to enable caching with this version.\n");
        free_record(cache);
        return nullptr;
    } else if (version < 0) {
        warn(cache, join(cache->dir, "format").c_str(),
             "Cannot get version from format file.  Caching disabled.");
        free_record(cache);
        return nullptr;
    }
    if (redo) {
        cache->read_only = 0;
        if (!init_dir(cache) || !read_version(cache, &version)) {
            free_record(cache);
            return nullptr;
        }
    }
    if (version != kFormatVersion) {
        free_record(cache);
        return nullptr;
    }
    cache->entries = zu_hash_create(1024);
    cache->semaphore = zu_semaphore_register("SEM_CACHE");
    if (!cache->entries) {
        free_record(cache);
        return nullptr;
    }
    return cache;
}

// Computes the key text of a solid: a UUID from the fixed namespace and the placement matrix,
// then the key from that UUID and the primitive's stored body. False when it cannot be made.
bool make_key(const struct soltab *stp, char key[ZU_UUID_TEXT_BYTES]) {
    const struct directory *dp = stp->st_dp;
    const struct db_i *dbip = stp->st_rtip ? stp->st_rtip->rti_db : nullptr;
    if (!dp || !dbip) return false;

    unsigned char mat_bytes[16 * 8];
    zu_cv_htond(mat_bytes, stp->st_matp ? stp->st_matp : zn_mat_identity, 16);
    uint8_t placed_ns[ZU_UUID_BYTES];
    if (zu_uuid_create(placed_ns, sizeof mat_bytes, mat_bytes, kKeyNamespace) != 5) return false;

    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (db_get_external(&ext, dp, dbip) != 0) return false;
    struct db5_raw_internal raw;
    bool ok = db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes) != nullptr &&
              raw.body.ext_nbytes > 0;
    uint8_t uuid[ZU_UUID_BYTES];
    ok = ok && zu_uuid_create(uuid, raw.body.ext_nbytes, raw.body.ext_buf, placed_ns) == 5;
    zu_free_external(&ext);
    return ok && zu_uuid_encode(uuid, key) == 0;
}

// The table's entry for key, mapping "objects"/XX/KEY on first use; null when there is no
// usable file. Call with the cache's semaphore held.
struct rt_cache_entry *find_entry_locked(struct rt_cache *cache, const char *key) {
    if (auto *e = static_cast<struct rt_cache_entry *>(zu_hash_get(cache->entries, key, kKeyLength)))
        return e;
    const char sub[3] = {key[0], key[1], '\0'};
    const int sub_fd = openat(cache->objects_fd, sub, kDirFlags);
    if (sub_fd < 0) return nullptr;
    struct stat sb;
    if (fstat(sub_fd, &sb) != 0 || !owner_only_writes(sb)) {
        close(sub_fd);
        return nullptr;
    }
    // Only a regular file of the user, of 1 byte to 2^31 - 1, is mapped, through the descriptor
    // that was checked.
    const int fd = openat(sub_fd, key, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(sub_fd);
    if (fd < 0) return nullptr;
    struct zu_mapped_file *mf = nullptr;
    if (fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == geteuid() && sb.st_size >= 1 &&
        (uint64_t)sb.st_size < kMaxSerialised) {
        const std::string path = join(cache->dir, "objects") + "/" + sub + "/" + key;
        mf = zu_open_mapped_file_fd(fd, path.c_str(), kMappedTag);
        if (mf && mf->buflen != (size_t)sb.st_size) {
            zu_close_mapped_file(mf);
            mf = nullptr;
        }
    }
    close(fd);
    if (!mf) return nullptr;
    auto *e = static_cast<struct rt_cache_entry *>(
        zu_calloc(1, sizeof(struct rt_cache_entry), "rt_cache_entry"));
    e->mapped = mf;
    e->bytes.ext_magic = ZU_EXTERNAL_MAGIC;
    e->bytes.ext_nbytes = mf->buflen;
    e->bytes.ext_buf = static_cast<uint8_t *>(mf->buf);
    zu_hash_set(cache->entries, key, kKeyLength, e);
    return e;
}

struct rt_cache_entry *find_entry(struct rt_cache *cache, const char *key) {
    zu_semaphore_acquire(cache->semaphore);
    struct rt_cache_entry *e = find_entry_locked(cache, key);
    zu_semaphore_release(cache->semaphore);
    return e;
}

// Reads a version attribute: all decimal digits, fitting a size_t.
bool parse_version(const char *text, size_t *version) {
    if (!text || !*text) return false;
    size_t v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        const size_t digit = (size_t)(*p - '0');
        if (v > (SIZE_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *version = v;
    return true;
}

// Restores the solid from an entry: 0 when the primitive's row took the decoded bytes.
int load(const struct rt_cache_entry *e, struct soltab *stp, struct rt_db_internal *ip) {
    struct db5_raw_internal raw;
    if (!db5_get_raw_internal_ptr_len(&raw, e->bytes.ext_buf, e->bytes.ext_nbytes)) return 1;

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    size_t version = 0;
    const bool tagged = raw.attributes.ext_nbytes > 0 &&
                        db5_import_attributes(&avs, &raw.attributes) >= 0 &&
                        zu_avs_get(&avs, "mime_type") &&
                        strcmp(zu_avs_get(&avs, "mime_type"), kMimeType) == 0 &&
                        parse_version(zu_avs_get(&avs, "rt_cache::version"), &version);
    zu_avs_free(&avs);
    if (!tagged || raw.body.ext_nbytes < 4) return 1;

    // The announced size is bounded before anything is allocated: below 2^31 - 1, and no more
    // than the block could expand to.
    const uint64_t size = zu_glong(raw.body.ext_buf);
    const uint64_t block_len = raw.body.ext_nbytes - 4;
    if (size >= kMaxSerialised || size > kMaxExpansion * block_len + kExpansionSlack ||
        block_len > (uint64_t)INT32_MAX)
        return 1;

    // Decoding stops once `size` bytes are out: bytes after them are ignored, and a block that
    // would read past the body or write past `size` fails; short output fails too.
    auto *out = static_cast<char *>(zu_malloc(size ? size : 1, "rt_cache decoded"));
    const int got =
        LZ4_decompress_safe_partial(reinterpret_cast<const char *>(raw.body.ext_buf) + 4, out,
                                    (int)block_len, (int)size, (int)size);
    int ret = 1;
    if (got >= 0 && (uint64_t)got == size) {
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, (size_t)size, reinterpret_cast<uint8_t *>(out)};
        ret = rt_obj_prep_serialize(stp, ip, &ext, &version) == 0 ? 0 : 1;
    }
    zu_free(out, "rt_cache decoded");
    return ret;
}

// The body of a cache object: the 4-byte big-endian size and one LZ4 block of the bytes. False
// when the bytes cannot be compressed; a body without its size would be misread by a later
// load, so nothing is stored then.
bool compress_body(const struct zu_external &serial, struct zu_external *body) {
    // LZ4 takes at most 0x7E000000 input bytes.
    if (serial.ext_nbytes >= kMaxSerialised || serial.ext_nbytes > (size_t)LZ4_MAX_INPUT_SIZE)
        return false;
    const int in_len = (int)serial.ext_nbytes;
    const int bound = LZ4_compressBound(in_len);
    if (bound <= 0) return false;
    auto *buf = static_cast<uint8_t *>(zu_malloc((size_t)bound + 4, "rt_cache body"));
    zu_plong(buf, (uint32_t)in_len);
    const int n = LZ4_compress_default(reinterpret_cast<const char *>(serial.ext_buf),
                                       reinterpret_cast<char *>(buf) + 4, in_len, bound);
    if (n <= 0) {
        zu_free(buf, "rt_cache body");
        return false;
    }
    body->ext_magic = ZU_EXTERNAL_MAGIC;
    body->ext_buf = buf;
    body->ext_nbytes = (size_t)n + 4;
    return true;
}

// The whole cache object of a prepared solid: false when its row gives nothing to store.
bool build_object(struct soltab *stp, struct rt_db_internal *ip, const char *key,
                  struct zu_external *obj) {
    struct zu_external serial = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    size_t version = (size_t)-1;
    const int ret = rt_obj_prep_serialize(stp, ip, &serial, &version);
    struct zu_external body = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    const bool have_body = ret == 0 && version != (size_t)-1 && compress_body(serial, &body);
    zu_free_external(&serial);
    if (!have_body) return false;

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    char text[32];
    snprintf(text, sizeof text, "%zu", version);
    zu_avs_add(&avs, "mime_type", kMimeType);
    zu_avs_add(&avs, "rt_cache::version", text);
    if (stp->st_dp && stp->st_dp->d_namep) zu_avs_add(&avs, "rt_cache::source_obj", stp->st_dp->d_namep);
    const struct db_i *dbip = stp->st_rtip ? stp->st_rtip->rti_db : nullptr;
    if (dbip && dbip->dbi_filename) zu_avs_add(&avs, "rt_cache::source_g", dbip->dbi_filename);
    struct zu_external attrs = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    db5_export_attributes(&attrs, &avs);
    zu_avs_free(&avs);

    db5_export_object3(obj, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, key, 0, &attrs, &body,
                       kMajorTypeBinaryMime, 0, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    zu_free_external(&attrs);
    zu_free_external(&body);
    return true;
}

// After losing the race to publish: whether the file another writer published under key holds
// as many bytes as ours, waiting while it still grows (one second at a time, three waits at most).
bool other_writer_matches(int sub_fd, const char *key, size_t written) {
    off_t previous = -1;
    for (int waits = 0;; waits++) {
        struct stat sb;
        // Only a regular file can be another writer's object; a link planted there is not one.
        if (fstatat(sub_fd, key, &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode))
            return false;
        if ((size_t)sb.st_size == written) return true;
        if (sb.st_size == 0) return false;
        if (waits > 0 && sb.st_size <= previous) return false;
        if (waits == 3) return false;
        previous = sb.st_size;
        sleep(1);
    }
}

// Stores the prepared solid under key; any failure only skips the store.
void store(struct rt_cache *cache, struct soltab *stp, struct rt_db_internal *ip, const char *key) {
    struct zu_external obj = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (!build_object(stp, ip, key, &obj)) return;

    struct stat sb;
    if (fstat(cache->dir_fd, &sb) != 0 || !dir_writable(sb)) {
        warn(cache, cache->dir, "Directory is not writable.  Caching disabled.");
        zu_free_external(&obj);
        return;
    }
    // The subdirectory: made 0700 when missing; one of another user, writable by others, or
    // not writable and searchable, is not used.
    const char sub[3] = {key[0], key[1], '\0'};
    if (mkdirat(cache->objects_fd, sub, 0700) != 0 && errno != EEXIST) {
        warn(cache, sub, "Subdirectory is not writable.  Caching disabled.");
        zu_free_external(&obj);
        return;
    }
    const int sub_fd = openat(cache->objects_fd, sub, kDirFlags);
    if (sub_fd < 0 || fstat(sub_fd, &sb) != 0 || !owner_only_writes(sb) || !dir_writable(sb)) {
        if (sub_fd >= 0) close(sub_fd);
        warn(cache, sub, "Subdirectory is not writable.  Caching disabled.");
        zu_free_external(&obj);
        return;
    }

    // Write a temporary file of our own (never an existing file or a link), then publish it
    // without replacing a file another writer published first.
    const std::string tmp = temp_name(key);
    unlinkat(sub_fd, tmp.c_str(), 0);
    const int fd =
        openat(sub_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const std::string path = join(cache->dir, "objects") + "/" + sub + "/" + tmp;
        warn(cache, path.c_str(), "Cache object failure.  Continuing.");
        close(sub_fd);
        zu_free_external(&obj);
        return;
    }
    const bool wrote = write_all(fd, obj.ext_buf, obj.ext_nbytes);
    const size_t written = obj.ext_nbytes;
    zu_free_external(&obj);
    if (close(fd) != 0 || !wrote) {
        unlinkat(sub_fd, tmp.c_str(), 0);
        close(sub_fd);
        return;
    }
    // EEXIST: another writer published first, and the sizes decide whether its file is ours.
    bool published = publish(sub_fd, tmp.c_str(), key) == 0;
    if (!published) {
        const bool same = errno == EEXIST && other_writer_matches(sub_fd, key, written);
        unlinkat(sub_fd, tmp.c_str(), 0);
        published = same;
    }
    close(sub_fd);
    if (published) find_entry(cache, key);
}

}  // namespace

struct rt_cache *rt_cache_open(void) {
    const char *env = getenv("LIBTRACER_CACHE");
    char dir[RT_CACHE_MAX_PATH + 1];
    if (!env || !*env) {
        char base[RT_CACHE_MAX_PATH + 1];
        zu_dir(base, sizeof base, ZU_DIR_CACHE, nullptr);
        snprintf(dir, sizeof dir, "%s/.rt", base);
    } else if (zu_str_false(env)) {
        return nullptr;
    } else {
        snprintf(dir, sizeof dir, "%s", env);
    }
    return open_dir(dir);
}

int rt_cache_prep(struct rt_cache *cache, struct soltab *stp, struct rt_db_internal *ip,
                  struct rt_i *rtip) {
    // Only rows that can serialise their prepared form are cached; the others are not keyed.
    if (!cache || !stp->st_meth || !stp->st_meth->ft_prep_serialize)
        return rt_obj_prep(stp, ip, rtip);
    char key[ZU_UUID_TEXT_BYTES];
    if (!make_key(stp, key)) return rt_obj_prep(stp, ip, rtip);

    if (const struct rt_cache_entry *e = find_entry(cache, key))
        if (load(e, stp, ip) == 0) return 0;

    const int ret = rt_obj_prep(stp, ip, rtip);
    if (ret != 0) return ret;
    if (!cache->read_only) store(cache, stp, ip, key);
    return 0;
}

void rt_cache_close(struct rt_cache *cache) {
    if (!cache) return;
    for (struct zu_hash_entry *he = zu_hash_next(cache->entries, nullptr); he;
         he = zu_hash_next(cache->entries, he)) {
        auto *e = static_cast<struct rt_cache_entry *>(zu_hash_value(he, nullptr));
        zu_close_mapped_file(e->mapped);
        zu_free(e, "rt_cache_entry");
    }
    free_record(cache);
    zu_free_mapped_files(0);
}
