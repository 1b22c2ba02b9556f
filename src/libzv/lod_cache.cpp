// The on-disk mesh level-of-detail cache: one context per database, the cache folder with its
// format file, the data and name stores, name lookups and clearing.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zu/argv.h>
#include <zu/cache.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/vls.h>

#include <initializer_list>

#include "lod_private.h"

namespace {

constexpr const char *kCacheFolder = ".POPLoD";
constexpr const char *kFormatFile = "format";
constexpr int kFormatVersion = 2;
constexpr size_t kPathBuf = 1024;

// Texts of at most this many characters are padded before hashing, so that short names spread.
constexpr size_t kShortName = 9;
constexpr const char *kShortPad = "GGGGGGGGGGGGG";

// The hash under which a database path or an object name is stored.
uint64_t name_hash(const char *text) {
    zu_vls padded = ZU_VLS_EMPTY;
    zu_vls_strcpy(&padded, text);
    if (zu_vls_strlen(&padded) <= kShortName) zu_vls_strcat(&padded, kShortPad);
    const uint64_t hash = zu_data_hash(zu_vls_cstr(&padded), zu_vls_strlen(&padded));
    zu_vls_free(&padded);
    return hash;
}

// The name-store key of an object name.
void name_key(char *buf, size_t size, const char *object_name) {
    snprintf(buf, size, "%llu:namekey", (unsigned long long)name_hash(object_name));
}

// The format version found in the format file: -1 when there is no readable token, 0 when the
// token is not a number.
long read_format_version(const char *path) {
    FILE *fp = fopen(path, "r");
    if (!fp) return -1;
    char token[64] = {0};
    const int got = fscanf(fp, "%63s", token);
    fclose(fp);
    if (got != 1) return -1;
    return strtol(token, nullptr, 10);
}

void write_format_version(const char *path) {
    FILE *fp = fopen(path, "w");
    if (!fp) return;
    fprintf(fp, "%d\n", kFormatVersion);
    fclose(fp);
}

// Deletes every key of a store, each in a write of its own.
void clear_all(zu_cache *store) {
    char **keys = nullptr;
    const int count = zu_cache_keys(&keys, store);
    for (int i = 0; i < count; i++) zu_cache_clear(keys[i], store, nullptr);
    if (count > 0) zu_argv_free(count, keys);
}

void free_context(zv_mesh_lod_context *ctx) {
    zv_mesh_lod_context_internal *in = ctx->internal;
    zu_vls_vlsfree(in->name);
    zu_free(in, "zv_mesh_lod_context_internal");
    zu_free(ctx, "zv_mesh_lod_context");
}

}  // namespace

namespace zv_lod {

void value_key(char *buf, size_t size, uint64_t mesh_key, const char *suffix) {
    snprintf(buf, size, "%llu:%s", (unsigned long long)mesh_key, suffix);
}

size_t read_value(zv_mesh_lod_context *ctx, uint64_t mesh_key, const char *suffix,
                  const void **data) {
    char key[128];
    value_key(key, sizeof(key), mesh_key, suffix);
    void *found = nullptr;
    zv_mesh_lod_context_internal *in = ctx->internal;
    const size_t size = zu_cache_get(&found, key, in->data_cache, &in->read_txn);
    if (!size || !found) {
        zu_cache_get_done(&in->read_txn);
        *data = nullptr;
        return 0;
    }
    *data = found;
    return size;
}

void read_done(zv_mesh_lod_context *ctx) {
    zu_cache_get_done(&ctx->internal->read_txn);
}

bool write_value(zv_mesh_lod_context *ctx, uint64_t mesh_key, const char *suffix, const void *data,
                 size_t size) {
    char key[128];
    value_key(key, sizeof(key), mesh_key, suffix);
    return zu_cache_write(data, size, key, ctx->internal->data_cache, nullptr) == size;
}

void clear_value(zv_mesh_lod_context *ctx, uint64_t mesh_key, const char *suffix) {
    char key[128];
    value_key(key, sizeof(key), mesh_key, suffix);
    zu_cache_clear(key, ctx->internal->data_cache, nullptr);
}

}  // namespace zv_lod

zv_mesh_lod_context *zv_mesh_lod_context_create(const char *name) {
    if (!name) return nullptr;

    // Cache name: the stem of the normalised path and the hash of the whole normalised path
    const char *normalized_buf = zu_path_normalize(name);
    if (!normalized_buf) return nullptr;
    zu_vls normalized = ZU_VLS_EMPTY;
    zu_vls_strcpy(&normalized, normalized_buf);
    zu_vls *cache_name = zu_vls_vlsinit();
    zu_path_component(cache_name, zu_vls_cstr(&normalized), ZU_PATH_COMPONENT_CORE);
    zu_vls_printf(cache_name, "_%llu", (unsigned long long)name_hash(zu_vls_cstr(&normalized)));
    zu_vls_free(&normalized);

    // A cache folder of another format version is dropped whole
    char format_path[kPathBuf];
    zu_dir(format_path, sizeof(format_path), ZU_DIR_CACHE, kCacheFolder, kFormatFile, nullptr);
    const long version = read_format_version(format_path);
    if (version > 0 && version != kFormatVersion) {
        zu_log("Old mesh lod cache version (%ld) found in format file at %s - clearing\n", version,
               format_path);
        // zu_dirclear removes links planted in the folder, never what they point at
        char folder[kPathBuf];
        zu_dir(folder, sizeof(folder), ZU_DIR_CACHE, kCacheFolder, nullptr);
        zu_dirclear(folder);
    }

    zu_vls store_name = ZU_VLS_EMPTY;
    zu_vls_sprintf(&store_name, "%s/%s", kCacheFolder, zu_vls_cstr(cache_name));
    zu_cache *data_cache = zu_cache_open(zu_vls_cstr(&store_name), 1, 0);
    zu_vls_sprintf(&store_name, "%s/%s_namekey", kCacheFolder, zu_vls_cstr(cache_name));
    zu_cache *name_cache = zu_cache_open(zu_vls_cstr(&store_name), 1, 0);
    zu_vls_free(&store_name);
    if (!data_cache || !name_cache) {
        zu_cache_close(data_cache);
        zu_cache_close(name_cache);
        zu_vls_vlsfree(cache_name);
        return nullptr;
    }

    // The format file is written once the stores have (re)created the folder, so that a
    // cache that was just cleared still carries its version.
    write_format_version(format_path);

    auto *in = static_cast<zv_mesh_lod_context_internal *>(
        zu_calloc(1, sizeof(zv_mesh_lod_context_internal), "zv_mesh_lod_context_internal"));
    in->data_cache = data_cache;
    in->read_txn = nullptr;
    in->name_cache = name_cache;
    in->name = cache_name;
    auto *ctx = static_cast<zv_mesh_lod_context *>(
        zu_calloc(1, sizeof(zv_mesh_lod_context), "zv_mesh_lod_context"));
    ctx->internal = in;
    return ctx;
}

void zv_mesh_lod_context_destroy(zv_mesh_lod_context *ctx) {
    if (!ctx) return;
    zv_mesh_lod_context_internal *in = ctx->internal;
    zu_cache_get_done(&in->read_txn);
    zu_cache_close(in->name_cache);
    zu_cache_close(in->data_cache);
    free_context(ctx);
}

uint64_t zv_mesh_lod_key_get(zv_mesh_lod_context *ctx, const char *name) {
    if (!ctx || !name) return 0;
    char key[64];
    name_key(key, sizeof(key), name);
    void *copy = nullptr;
    const size_t size = zu_cache_get(&copy, key, ctx->internal->name_cache, nullptr);
    uint64_t mesh_key = 0;
    if (copy && size >= sizeof(mesh_key)) memcpy(&mesh_key, copy, sizeof(mesh_key));
    zu_free(copy, "data copy");
    return mesh_key;
}

int zv_mesh_lod_key_put(zv_mesh_lod_context *ctx, const char *name, uint64_t key) {
    if (!ctx || !name || !key) return -1;
    char name_store_key[64];
    name_key(name_store_key, sizeof(name_store_key), name);
    const size_t written =
        zu_cache_write(&key, sizeof(key), name_store_key, ctx->internal->name_cache, nullptr);
    return written == sizeof(key) ? 0 : -1;
}

void zv_mesh_lod_clear_cache(zv_mesh_lod_context *ctx, uint64_t key) {
    if (!ctx) {
        // zu_dirclear removes links planted in the folder, never what they point at
        char folder[kPathBuf];
        zu_dir(folder, sizeof(folder), ZU_DIR_CACHE, kCacheFolder, nullptr);
        zu_dirclear(folder);
        return;
    }
    zv_mesh_lod_context_internal *in = ctx->internal;
    zu_cache_get_done(&in->read_txn);
    if (!key) {
        clear_all(in->data_cache);
        clear_all(in->name_cache);
        return;
    }

    for (const char *suffix : {"th", "sw", "vc", "tc", "bb"}) zv_lod::clear_value(ctx, key, suffix);

    // Every remaining value of the mesh; the colon keeps key 12 from matching key 123
    char prefix[32];
    snprintf(prefix, sizeof(prefix), "%llu:", (unsigned long long)key);
    const size_t prefix_len = strlen(prefix);
    char **keys = nullptr;
    int count = zu_cache_keys(&keys, in->data_cache);
    for (int i = 0; i < count; i++) {
        if (strncmp(keys[i], prefix, prefix_len) == 0)
            zu_cache_clear(keys[i], in->data_cache, nullptr);
    }
    if (count > 0) zu_argv_free(count, keys);

    // Every object name that maps to the mesh
    keys = nullptr;
    count = zu_cache_keys(&keys, in->name_cache);
    for (int i = 0; i < count; i++) {
        void *copy = nullptr;
        const size_t size = zu_cache_get(&copy, keys[i], in->name_cache, nullptr);
        uint64_t stored = 0;
        if (copy && size == sizeof(stored)) memcpy(&stored, copy, sizeof(stored));
        zu_free(copy, "data copy");
        if (size == sizeof(stored) && stored == key)
            zu_cache_clear(keys[i], in->name_cache, nullptr);
    }
    if (count > 0) zu_argv_free(count, keys);
}
