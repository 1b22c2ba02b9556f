// The drawing-state cache: one LMDB store per database file below CACHE/.Dbi, with a format
// file naming the layout version of every store there.

#include <geocmd/draw_cache.h>

#include <errno.h>
#include <fcntl.h>
#include <lmdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <zu/dir.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/path.h>

namespace {

constexpr size_t kMapSize = 0x100000000ULL;  // 4 GiB
constexpr size_t kPathLen = 4096;
constexpr const char *kLabel = "ged_draw_cache";

// Stores hold other programs' drawing data of the user's own files: nothing in them is meant
// for anyone else, so files are 0600 and folders 0700.
constexpr mode_t kStoreFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::string cache_root() {
    char buf[kPathLen];
    const char *p = zu_dir(buf, sizeof(buf), ZU_DIR_CACHE, nullptr);
    return p ? std::string(p) : std::string();
}

// A folder that someone else owns, or that group or others may write, could hand us a store
// (or a format file) that another user planted; such a folder gives no cache at all.
bool folder_is_private(const std::string &path) {
    struct stat sb;
    if (lstat(path.c_str(), &sb) != 0) return false;
    if (!S_ISDIR(sb.st_mode)) return false;
    if (sb.st_uid != geteuid()) return false;
    return (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Creates the folder (mode 0700) when it is missing; true when it exists and is private.
bool ensure_private_folder(const std::string &path) {
    if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    return folder_is_private(path);
}

// Reads the format file: the decimal number at its start, 0 for text that is not a number,
// -1 when there is no file. A link in place of the file is not followed (it reads as 0).
long read_format(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? -1 : 0;
    char buf[64] = {0};
    const ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    // An unsigned decimal number; anything else (a sign, a letter) is not one.
    unsigned long v = 0;
    const char *p = buf;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p < '0' || *p > '9') return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (unsigned long)(*p - '0');
        if (v > 0x7fffffffUL) return 0x7fffffffL;
    }
    return (long)v;
}

// Writes "%d\n" of the current format. The text goes to a new file, created without following
// links, which is then renamed over the format file, so a link planted at either name is never
// written through.
bool write_format(const std::string &folder, const std::string &path) {
    std::string tmp = folder + "/.format.XXXXXX";
    // A fresh name, opened exclusively, not through a link, mode 0600.
    const int fd = mkostemp(tmp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char text[32];
    const int len = snprintf(text, sizeof(text), "%d\n", GED_DRAW_CACHE_FORMAT);
    const bool written = write(fd, text, (size_t)len) == len;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

int max_readers() {
    int n = (int)std::thread::hardware_concurrency();
    if (n < 1) n = 1;
    const int a = zu_avail_cpus();
    return (a >= 1 && a > n) ? a + 2 : n;
}

void free_record(ged_draw_cache *c) {
    if (c->env) mdb_env_close(c->env);
    zu_vls_free(&c->store_name);
    zu_free(c, kLabel);
}

std::string store_path(const ged_draw_cache *c) {
    return cache_root() + "/.Dbi/" + zu_vls_cstr(&c->store_name);
}

// Keys are the decimal hash, ':' and the suffix; values are the callers' bytes as they are, in
// the host's byte order (a store is not meant to move to a host of another byte order).
MDB_val key_of(std::string &text, uint64_t hash, const char *suffix) {
    text = std::to_string(hash);
    text += ':';
    text += suffix;
    MDB_val k;
    k.mv_size = text.size();  // no terminating NUL in the key
    k.mv_data = text.data();
    return k;
}

// A read-write transaction with the unnamed database open; false (nothing open) on failure.
bool begin(ged_draw_cache *c) {
    c->txn = nullptr;
    MDB_txn *txn = nullptr;
    if (mdb_txn_begin(c->env, nullptr, 0, &txn) != 0) return false;
    MDB_dbi dbi;
    if (mdb_dbi_open(txn, nullptr, 0, &dbi) != 0) {
        mdb_txn_abort(txn);
        return false;
    }
    c->txn = txn;
    c->dbi = dbi;
    return true;
}

void commit(ged_draw_cache *c) {
    if (!c->txn) return;
    mdb_txn_commit(c->txn);
    c->txn = nullptr;
}

ged_draw_cache *open_cache(const char *path, int attempt) {
    // Store name BASE_HASH from the normalised path
    const char *norm = zu_path_normalize(path);
    if (!norm) return nullptr;
    const std::string normalised(norm);
    const uint64_t h = zu_data_hash(normalised.data(), normalised.size());

    auto *c = static_cast<ged_draw_cache *>(zu_calloc(1, sizeof(ged_draw_cache), kLabel));
    zu_vls_init(&c->store_name);
    zu_path_component(&c->store_name, normalised.c_str(), ZU_PATH_COMPONENT_CORE);
    zu_vls_printf(&c->store_name, "_%llu", (unsigned long long)h);

    MDB_env *env = nullptr;
    if (mdb_env_create(&env) != 0) {
        free_record(c);
        return nullptr;
    }
    c->env = env;
    if (mdb_env_set_maxreaders(env, (unsigned int)max_readers()) != 0 ||
        mdb_env_set_mapsize(env, kMapSize) != 0) {
        free_record(c);
        return nullptr;
    }

    const std::string root = cache_root();
    if (root.empty() || !zu_mkdir(root.c_str())) {
        free_record(c);
        return nullptr;
    }
    const std::string dbi_folder = root + "/.Dbi";
    if (!ensure_private_folder(dbi_folder)) {
        free_record(c);
        return nullptr;
    }

    // Format check
    const std::string format = dbi_folder + "/format";
    const long version = read_format(format);
    if (version >= 0 && version != GED_DRAW_CACHE_FORMAT) {
        zu_log("Old GED drawing info cache (%zd) found - clearing\n", (ssize_t)version);
        // The store and the format file go, and the open starts over once; a mismatch on the
        // second try (someone rewrote the file meanwhile), or a store or format file that
        // would not go away, gives no cache rather than another round.
        const std::string store = store_path(c);
        zu_dirclear(store.c_str());
        const bool store_gone = !zu_file_exists(store.c_str(), nullptr);
        const bool format_gone = unlink(format.c_str()) == 0 || errno == ENOENT;
        free_record(c);
        if (!store_gone || !format_gone || attempt > 0) return nullptr;
        return open_cache(path, attempt + 1);
    }
    if (!write_format(dbi_folder, format)) {
        free_record(c);
        return nullptr;
    }

    const std::string store = store_path(c);
    if (!ensure_private_folder(store)) {
        free_record(c);
        return nullptr;
    }
    if (mdb_env_open(env, store.c_str(), MDB_NOSYNC, kStoreFileMode) != 0) {
        free_record(c);
        return nullptr;
    }
    return c;
}

}  // namespace

extern "C" {

ged_draw_cache *draw_cache_create(const char *path) {
    // A database without a file (an in-memory one) has nothing to key a store by: no cache.
    if (!path || !*path) return nullptr;
    return open_cache(path, 0);
}

void draw_cache_clear(ged_draw_cache *c) {
    if (!c) return;
    const std::string store = store_path(c);
    zu_dirclear(store.c_str());
}

size_t draw_cache_get(ged_draw_cache *c, uint64_t hash, const char *suffix, void **data) {
    if (data) *data = nullptr;
    if (!c || !hash || !suffix) return 0;
    if (!begin(c)) return 0;
    std::string text;
    MDB_val k = key_of(text, hash, suffix);
    MDB_val v;
    if (mdb_get(c->txn, c->dbi, &k, &v) != 0) return 0;
    if (data) *data = v.mv_data;
    return v.mv_size;
}

void draw_cache_get_done(ged_draw_cache *c) {
    if (c) commit(c);
}

void draw_cache_write(ged_draw_cache *c, uint64_t hash, const char *suffix, const void *data,
                      size_t len) {
    if (!c || !hash || !suffix) return;
    if (!begin(c)) return;
    std::string text;
    MDB_val k = key_of(text, hash, suffix);
    MDB_val v;
    v.mv_size = len;
    v.mv_data = const_cast<void *>(data);
    mdb_put(c->txn, c->dbi, &k, &v, 0);
    commit(c);
}

void draw_cache_del(ged_draw_cache *c, uint64_t hash, const char *suffix) {
    if (!c || !hash || !suffix) return;
    if (!begin(c)) return;
    std::string text;
    MDB_val k = key_of(text, hash, suffix);
    mdb_del(c->txn, c->dbi, &k, nullptr);
    commit(c);
}

void draw_cache_destroy(ged_draw_cache *c) {
    if (!c) return;
    if (c->txn) mdb_txn_abort(c->txn);
    free_record(c);
}

}  // extern "C"
