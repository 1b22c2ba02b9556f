// Persistent key/value stores: one LMDB environment per store directory below the cache directory.

#include <errno.h>
#include <limits.h>
#include <lmdb.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/cache.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct zu_cache_impl {
    MDB_env *environment;
    MDB_dbi database;      // the unnamed main database, which holds every key
    struct zu_vls *path;   // the store's directory
    int32_t write_active;  // 1 while a write transaction of this handle is open
    pthread_mutex_t lock;  // guards write_active and the beginning and ending of write transactions
};

struct zu_cache_txn {
    MDB_txn *txn;
    struct zu_cache *cache;
};

namespace {

constexpr size_t kPathMax = 1024;
constexpr int kApiKeyMax = 510;                      // longest key the API admits
constexpr uint64_t kDefaultMapSize = 4294967296ull;  // 4 GiB
constexpr auto kRetryPause = std::chrono::milliseconds(200);
constexpr auto kReadersFullLimit = std::chrono::seconds(5);

// Length limit L: keys are accepted while shorter than L (0 refuses every key).
int key_limit(MDB_env *env) {
    const int maxkey = mdb_env_get_maxkeysize(env);
    if (maxkey > kApiKeyMax) return kApiKeyMax + 1;
    return maxkey < 1 ? 0 : maxkey;
}

bool key_fits(MDB_env *env, const char *key) {
    const int limit = key_limit(env);
    return limit > 0 && strlen(key) < (size_t)limit;
}

MDB_val key_val(const char *key) {
    MDB_val v;
    v.mv_size = strlen(key) + 1;  // the terminating zero is part of the stored key
    v.mv_data = const_cast<char *>(key);
    return v;
}

// Splits a store name at '/'. Names are refused when they are empty or hold an empty or ".."
// component, so that a store can never reach the cache directory itself or anything above it;
// one leading '/' is allowed (an absolute name is placed below the cache directory).
bool split_store_name(const char *name, std::vector<std::string> *parts) {
    const char *p = name;
    if (*p == '/') p++;
    if (!*p) return false;
    for (;;) {
        const char *slash = strchr(p, '/');
        const std::string part = slash ? std::string(p, (size_t)(slash - p)) : std::string(p);
        if (part.empty() || part == "..") return false;
        if (parts) parts->push_back(part);
        if (!slash) return true;
        p = slash + 1;
    }
}

// The cache directory and the store's path below it; false when the name is refused or the path
// would not fit a path buffer whole.
bool store_paths(const char *name, std::string *cache_dir, std::string *store) {
    if (!split_store_name(name, nullptr)) return false;
    char buf[kPathMax];
    zu_dir(buf, sizeof(buf), ZU_DIR_CACHE, nullptr);
    *cache_dir = buf;
    if (cache_dir->empty() || cache_dir->size() + 1 + strlen(name) >= kPathMax) return false;
    zu_dir(buf, sizeof(buf), ZU_DIR_CACHE, name, nullptr);
    *store = buf;
    return true;
}

// Creates the levels of the store name below the cache directory, outermost first. The name is
// taken apart from its end, stopping at an empty part, "." or "/".
void create_store_levels(const std::string &cache_dir, const char *name) {
    std::vector<std::string> all;
    split_store_name(name, &all);
    std::vector<std::string> parts;
    for (auto it = all.rbegin(); it != all.rend() && *it != "."; ++it) parts.push_back(*it);
    std::string path = cache_dir;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path += "/";
        path += *it;
        if (!zu_file_exists(path.c_str(), nullptr)) zu_mkdir(path.c_str());
    }
}

int reader_slots() {
    int hw = (int)std::thread::hardware_concurrency();
    if (hw < 1) hw = 1;
    int cpus = zu_avail_cpus();
    if (cpus < 1) cpus = 1;
    return cpus > hw ? cpus + 2 : hw;
}

void release_handle(struct zu_cache *c) {
    zu_cache_impl *impl = c->i;
    zu_vls_free(impl->path);
    ZU_PUT(impl->path, zu_vls);
    pthread_mutex_destroy(&impl->lock);
    ZU_PUT(impl, zu_cache_impl);
    ZU_PUT(c, zu_cache);
}

void put_in_slot(struct zu_cache *c, MDB_txn *txn, struct zu_cache_txn **t) {
    zu_cache_txn *rec;
    ZU_GET(rec, zu_cache_txn);
    rec->txn = txn;
    rec->cache = c;
    *t = rec;
}

// A read transaction: the slot's when it holds one, else a new one (stored in the slot if given).
MDB_txn *begin_read(struct zu_cache *c, struct zu_cache_txn **t) {
    if (t && *t) return (*t)->txn;
    MDB_env *env = c->i->environment;
    MDB_txn *txn = nullptr;
    int rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    if (rc == MDB_MAP_RESIZED) {
        mdb_env_set_mapsize(env, 0);
        rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    }
    const auto wait_start = std::chrono::steady_clock::now();
    while (rc == MDB_READERS_FULL) {
        if (std::chrono::steady_clock::now() - wait_start > kReadersFullLimit) {
            zu_log("Error - txn acquisition timed out!\n");
            return nullptr;
        }
        std::this_thread::sleep_for(kRetryPause);
        rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    }
    if (rc != 0) {
        zu_log("Error - txn acquisition failed!: %d\n", rc);
        return nullptr;
    }
    if (t) put_in_slot(c, txn, t);
    return txn;
}

// A write transaction: the slot's when it holds one, else a new one, at most one per handle.
MDB_txn *begin_write(struct zu_cache *c, struct zu_cache_txn **t) {
    if (t && *t) return (*t)->txn;
    zu_cache_impl *impl = c->i;
    pthread_mutex_lock(&impl->lock);
    if (impl->write_active) {
        zu_log("Error: Attempt to start a second write transaction on the same cache.\n");
        pthread_mutex_unlock(&impl->lock);
        return nullptr;
    }
    MDB_txn *txn = nullptr;
    int rc = mdb_txn_begin(impl->environment, nullptr, 0, &txn);
    if (rc != 0) {
        zu_log("zu_cache_write: couldn't begin txn: %d\n", rc);
        if (rc == MDB_MAP_RESIZED) mdb_env_set_mapsize(impl->environment, 0);
        std::this_thread::sleep_for(kRetryPause);
        rc = mdb_txn_begin(impl->environment, nullptr, 0, &txn);
        if (rc != 0) {
            zu_log("Error - txn acquisition failed!: %d\n", rc);
            pthread_mutex_unlock(&impl->lock);
            return nullptr;
        }
    }
    impl->write_active = 1;
    if (t) put_in_slot(c, txn, t);
    pthread_mutex_unlock(&impl->lock);
    return txn;
}

// Commits a transaction of this handle and clears write_active; LMDB's result.
int commit_write(zu_cache_impl *impl, MDB_txn *txn) {
    pthread_mutex_lock(&impl->lock);
    const int rc = mdb_txn_commit(txn);
    impl->write_active = 0;
    pthread_mutex_unlock(&impl->lock);
    return rc;
}

}  // namespace

struct zu_cache *zu_cache_open(const char *name, int create, uint64_t max_cache_size) {
    if (!name) return nullptr;
    std::string cache_dir, store;
    if (!store_paths(name, &cache_dir, &store)) return nullptr;

    if (!zu_file_exists(store.c_str(), nullptr)) {
        if (!create) return nullptr;
        if (!zu_file_exists(cache_dir.c_str(), nullptr)) zu_mkdir(cache_dir.c_str());
        create_store_levels(cache_dir, name);
    }

    struct zu_cache *c;
    ZU_GET(c, zu_cache);
    ZU_GET(c->i, zu_cache_impl);
    zu_cache_impl *impl = c->i;
    ZU_GET(impl->path, zu_vls);
    zu_vls_init(impl->path);
    zu_vls_strcpy(impl->path, store.c_str());
    impl->write_active = 0;
    pthread_mutex_init(&impl->lock, nullptr);

    const uint64_t map_size = max_cache_size ? max_cache_size / 4096 * 4096 : kDefaultMapSize;
    MDB_env *env = nullptr;
    if (mdb_env_create(&env) != 0) {
        release_handle(c);
        return nullptr;
    }
    MDB_txn *txn = nullptr;
    bool ok = mdb_env_set_maxreaders(env, (unsigned int)reader_slots()) == 0 &&
              mdb_env_set_mapsize(env, (size_t)map_size) == 0 &&
              mdb_env_open(env, store.c_str(), MDB_NOSYNC, 0664) == 0 &&
              mdb_txn_begin(env, nullptr, 0, &txn) == 0;
    if (ok) {
        ok = mdb_dbi_open(txn, nullptr, 0, &impl->database) == 0;
        if (ok)
            ok = mdb_txn_commit(txn) == 0;
        else
            mdb_txn_abort(txn);
    }
    if (!ok) {
        mdb_env_close(env);
        release_handle(c);
        return nullptr;
    }
    impl->environment = env;
    return c;
}

int zu_cache_close(struct zu_cache *c) {
    if (!c) return 0;
    zu_cache_impl *impl = c->i;
    pthread_mutex_lock(&impl->lock);
    if (impl->write_active) {
        zu_log(
            "Error - attempted to close cache with a write transaction active - commit or abort "
            "write before close\n");
        pthread_mutex_unlock(&impl->lock);
        return 1;
    }
    mdb_env_sync(impl->environment, 1);
    mdb_dbi_close(impl->environment, impl->database);
    mdb_env_close(impl->environment);
    pthread_mutex_unlock(&impl->lock);
    release_handle(c);
    return 0;
}

int zu_cache_erase(const char *name) {
    if (!name) return 0;
    std::string cache_dir, store;
    if (!store_paths(name, &cache_dir, &store)) return 0;

    // Remove only what lies strictly below the cache directory once links are resolved; a store
    // that is itself a link is removed as a link, so there its parent directory is what counts.
    struct stat sb;
    if (lstat(store.c_str(), &sb) != 0) return zu_dirclear(store.c_str());
    const std::string checked =
        S_ISLNK(sb.st_mode) ? store.substr(0, store.find_last_of('/')) + "/." : store;
    char real_cache[PATH_MAX], real_store[PATH_MAX];
    if (!realpath(cache_dir.c_str(), real_cache) || !realpath(checked.c_str(), real_store)) {
        zu_log("zu_cache_erase: cannot resolve [%s], not removed\n", store.c_str());
        return 0;
    }
    const std::string root = std::string(real_cache) + "/";
    std::string resolved = real_store;
    if (S_ISLNK(sb.st_mode)) resolved += "/";
    if (resolved.compare(0, root.size(), root) != 0) {
        zu_log("zu_cache_erase: [%s] lies outside the cache directory, not removed\n",
               store.c_str());
        return 0;
    }
    return zu_dirclear(store.c_str());
}

size_t zu_cache_get(void **data, const char *key, struct zu_cache *c, struct zu_cache_txn **t) {
    if (!key || !c || !*key) return 0;
    MDB_env *env = c->i->environment;
    if (!key_fits(env, key)) {
        const int maxkey = mdb_env_get_maxkeysize(env);
        if (maxkey > kApiKeyMax)
            zu_log(
                "zu_cache_get called with a key string longer than the supported length "
                "(%d):\n%s\n",
                kApiKeyMax, key);
        else
            zu_log(
                "ERROR: LMDB backend compiled with max key length (%d) smaller than that supported "
                "by libzu API (%d). key should be valid per libzu API but backend support is "
                "inadequate (needs to be fixed):\n%s\n",
                maxkey, kApiKeyMax, key);
        return 0;
    }
    MDB_txn *txn = begin_read(c, t);
    if (!txn) return 0;

    MDB_val k = key_val(key);
    MDB_val v;
    if (mdb_get(txn, c->i->database, &k, &v) != 0) {
        if (data) *data = nullptr;
        if (!t) mdb_txn_abort(txn);
        return 0;
    }
    if (t) {
        if (data) *data = v.mv_data;
        return v.mv_size;
    }
    if (data) {
        *data = nullptr;  // an empty value hands out nothing
        if (v.mv_size) {
            *data = zu_malloc(v.mv_size, "data copy");
            memcpy(*data, v.mv_data, v.mv_size);
        }
    }
    mdb_txn_abort(txn);
    return v.mv_size;
}

void zu_cache_get_done(struct zu_cache_txn **t) {
    if (!t || !*t) return;
    mdb_txn_abort((*t)->txn);
    ZU_PUT(*t, zu_cache_txn);
}

size_t zu_cache_write(const void *data, size_t dsize, const char *key, struct zu_cache *c,
                      struct zu_cache_txn **t) {
    if (!data || !key || !c || !*key) return 0;
    zu_cache_impl *impl = c->i;
    if (!key_fits(impl->environment, key)) return 0;
    MDB_txn *txn = begin_write(c, t);
    if (!txn) return 0;

    MDB_val k = key_val(key);
    MDB_val v;
    v.mv_size = dsize;
    v.mv_data = const_cast<void *>(data);
    const int put_rc = mdb_put(txn, impl->database, &k, &v, 0);
    if (t) return put_rc == 0 ? dsize : 0;

    const int commit_rc = commit_write(impl, txn);
    mdb_env_sync(impl->environment, 0);
    if (put_rc != 0 || commit_rc != 0) return 0;

    // Read the value back and hand out the size only when the stored bytes are the same
    MDB_txn *rtxn = begin_read(c, nullptr);
    if (!rtxn) return 0;
    size_t result = 0;
    MDB_val back;
    if (mdb_get(rtxn, impl->database, &k, &back) == 0 && back.mv_size == dsize &&
        (dsize == 0 || memcmp(back.mv_data, data, dsize) == 0))
        result = dsize;
    mdb_txn_abort(rtxn);
    return result;
}

int zu_cache_write_commit(struct zu_cache *c, struct zu_cache_txn **t) {
    if (!c || !t || !*t || !(*t)->txn) return 1;
    const int rc = commit_write(c->i, (*t)->txn);
    mdb_env_sync(c->i->environment, 0);
    ZU_PUT(*t, zu_cache_txn);
    return rc == 0 ? 0 : 1;
}

void zu_cache_write_abort(struct zu_cache_txn **t) {
    if (!t || !*t) return;
    zu_cache_impl *impl = (*t)->cache->i;
    pthread_mutex_lock(&impl->lock);
    mdb_txn_abort((*t)->txn);
    impl->write_active = 0;
    pthread_mutex_unlock(&impl->lock);
    ZU_PUT(*t, zu_cache_txn);
}

void zu_cache_clear(const char *key, struct zu_cache *c, struct zu_cache_txn **t) {
    if (!key || !c) return;
    zu_cache_impl *impl = c->i;
    if (!key_fits(impl->environment, key)) return;
    MDB_txn *txn = begin_write(c, t);
    if (!txn) return;

    MDB_val k = key_val(key);
    mdb_del(txn, impl->database, &k, nullptr);
    if (t) return;

    const int rc = commit_write(impl, txn);
    if (rc != 0 && rc != MDB_NOTFOUND) zu_log("Clear operation for %s failed\n", key);
    mdb_env_sync(impl->environment, 0);
}

int zu_cache_keys(char ***keys, struct zu_cache *c) {
    if (!keys || !c) return 0;
    MDB_txn *txn = begin_read(c, nullptr);
    if (!txn) return 0;
    MDB_cursor *cursor = nullptr;
    if (mdb_cursor_open(txn, c->i->database, &cursor) != 0) {
        mdb_txn_abort(txn);
        return 0;
    }
    std::set<std::string> found;
    MDB_val k, v;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        const char *text = static_cast<const char *>(k.mv_data);
        const size_t most = k.mv_size ? k.mv_size - 1 : 0;
        found.insert(std::string(text, strnlen(text, most)));
    }
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
    if (found.empty()) return 0;

    auto **out = static_cast<char **>(zu_calloc(found.size(), sizeof(char *), "keys array"));
    size_t n = 0;
    for (const std::string &s : found) out[n++] = zu_strdup(s.c_str());
    *keys = out;
    return (int)n;
}
