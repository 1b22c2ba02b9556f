// Feeds fuzzer-chosen stored values of one cached mesh ("th", "sw", "vc", "tc", "bb" and the
// per-level "v", "t" and "vn") to the level-of-detail loader, then walks every level up and
// down, releases and reloads, and reads every shown triangle as a drawer would.
//
// Input: a sequence of records, each a tag byte (0 th, 1 sw, 2 vc, 3 tc, 4 bb, 5 v, 6 t, 7 vn;
// taken modulo 8), a level byte (modulo 17, used by v, t and vn), a little-endian 16-bit length
// and that many value bytes. A short record ends the input.

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/argv.h>
#include <zu/cache.h>
#include <zu/file.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

constexpr const char *kDbPath = "/fuzz/lod.g";
constexpr uint64_t kKey = 4242;
const char *const kSuffixes[] = {"th", "sw", "vc", "tc", "bb", "v", "t", "vn"};

std::string g_store;  // the data store of kDbPath below the cache directory

// A private cache directory for this process, in memory where the system has one.
void setup_cache_dir() {
    static bool done = false;
    if (done) return;
    done = true;
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    static std::string dir = std::string(base) + "/fuzz_zv_lod_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    unsetenv("ZU_DIR_CACHE");
    fuzz::silence_log();
    // The context names its stores; learn the data store's name from the folder it makes
    zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(kDbPath);
    zv_mesh_lod_context_destroy(ctx);
    char **files = nullptr;
    const std::string folder = dir + "/Zarvik/.POPLoD";
    const size_t count = zu_file_list(folder.c_str(), "lod_*", &files);
    for (size_t i = 0; i < count; i++) {
        const std::string name = files[i];
        if (name.find("_namekey") == std::string::npos) g_store = ".POPLoD/" + name;
    }
    zu_argv_free((int64_t)count, files);
}

// Replaces everything in the data store with the given values.
void store_values(const std::map<std::string, std::vector<uint8_t>> &values) {
    zu_cache *c = zu_cache_open(g_store.c_str(), 1, 0);
    if (!c) abort();
    char **keys = nullptr;
    const int count = zu_cache_keys(&keys, c);
    for (int i = 0; i < count; i++) zu_cache_clear(keys[i], c, nullptr);
    if (count > 0) zu_argv_free(count, keys);
    for (const auto &[key, value] : values) {
        static const uint8_t kEmpty = 0;
        zu_cache_write(value.empty() ? &kEmpty : value.data(), value.size(), key.c_str(), c,
                       nullptr);
    }
    zu_cache_close(c);
}

int full_faces[3] = {0, 1, 2};
point_t full_points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

int setup_full(zv_mesh_lod *lod, void *) {
    lod->faces = full_faces;
    lod->face_count = 1;
    lod->points = full_points;
    lod->point_count = 3;
    return 0;
}

int clear_full(zv_mesh_lod *lod, void *) {
    lod->faces = nullptr;
    lod->face_count = 0;
    lod->points = nullptr;
    lod->point_count = 0;
    return 0;
}

// Reads every point of every shown triangle; a face that reaches past the points is a fault.
void draw(const zv_mesh_lod *lod) {
    volatile double sum = 0;
    if (lod->face_count < 0 || lod->point_count < 0) abort();
    if (lod->point_count != 0 && !lod->points) abort();
    for (int i = 0; i < 3 * lod->face_count; i++) {
        const int index = lod->faces[i];
        if (index < 0 || index >= lod->point_count) abort();
        sum = sum + lod->points[index][0] + lod->points[index][1] + lod->points[index][2];
    }
    for (int i = 0; i < lod->orig_point_count; i++) sum = sum + lod->orig_points[i][2];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setup_cache_dir();
    if (g_store.empty()) return 0;

    std::map<std::string, std::vector<uint8_t>> values;
    size_t pos = 0;
    while (pos + 4 <= size) {
        const int tag = data[pos] % 8;
        const int level = data[pos + 1] % 17;
        const size_t len = (size_t)data[pos + 2] | ((size_t)data[pos + 3] << 8);
        pos += 4;
        if (pos + len > size) break;
        std::string key = std::to_string(kKey) + ":" + kSuffixes[tag];
        if (tag >= 5) key += std::to_string(level);
        values[key].assign(data + pos, data + pos + len);
        pos += len;
    }
    store_values(values);

    zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(kDbPath);
    if (!ctx) abort();
    zv_mesh_lod *lod = zv_mesh_lod_create(ctx, kKey);
    if (lod) {
        zv_scene_obj s;
        memset(&s, 0, sizeof(s));
        s.draw_data = lod;
        lod->scene_obj = &s;
        zv_mesh_lod_detail_setup_clbk(lod, setup_full, nullptr);
        zv_mesh_lod_detail_clear_clbk(lod, clear_full);
        for (int l = 0; l <= 16; l++) {
            zv_mesh_lod_level(&s, l, 0);
            draw(lod);
        }
        for (int l = 16; l >= 0; l--) {
            zv_mesh_lod_level(&s, l, 0);
            draw(lod);
        }
        for (int l : {3, 9, 1, 15, 0, 7, 2}) {
            zv_mesh_lod_level(&s, l, 0);
            zv_mesh_lod_memshrink(&s);
            zv_mesh_lod_level(&s, l, 1);
            draw(lod);
        }
        zv_mesh_lod_free(&s);
    }
    zv_mesh_lod_context_destroy(ctx);
    return 0;
}
