#pragma once
// Test helpers of the mesh level-of-detail cache: a private cache directory per test, raw access
// to a database's stores, and meshes whose triangles fall into chosen levels.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <zn/defines.h>
#include <zu/argv.h>
#include <zu/cache.h>
#include <zu/malloc.h>
#include <zv/lod.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../libzu/tests/log_capture.h"

namespace lodtest {

namespace fs = std::filesystem;

// The database path of the worked example and the data store it names.
inline const char *kDbPath = "/data/a.g";
inline const char *kDbStore = ".POPLoD/a_16662602503180540363";

// Every test gets its own XDG cache home; the cache lives in its "Zarvik" folder.
class LodCacheTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zv_lod_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        save_env("XDG_CACHE_HOME");
        save_env("ZU_DIR_CACHE");
        setenv("XDG_CACHE_HOME", root_.c_str(), 1);
        unsetenv("ZU_DIR_CACHE");
        cache_dir_ = root_ + "/Zarvik";
        lod_dir_ = cache_dir_ + "/.POPLoD";
    }
    void TearDown() override {
        for (const auto &[name, old] : saved_env_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void save_env(const char *name) {
        const char *old = getenv(name);
        saved_env_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }

    std::string root_, cache_dir_, lod_dir_;

  private:
    std::map<std::string, std::optional<std::string>> saved_env_;
};

using Bytes = std::vector<unsigned char>;

template <typename T>
Bytes bytes_of(const T *values, size_t count) {
    Bytes out(count * sizeof(T));
    if (count) memcpy(out.data(), values, out.size());
    return out;
}

template <typename T>
Bytes bytes_of(const std::vector<T> &values) {
    return bytes_of(values.data(), values.size());
}

// Raw access to a store while no context has it open.
inline std::map<std::string, Bytes> read_store(const char *store) {
    std::map<std::string, Bytes> out;
    zu_cache *c = zu_cache_open(store, 0, 0);
    if (!c) return out;
    char **keys = nullptr;
    const int count = zu_cache_keys(&keys, c);
    for (int i = 0; i < count; i++) {
        void *data = nullptr;
        const size_t size = zu_cache_get(&data, keys[i], c, nullptr);
        const auto *p = static_cast<const unsigned char *>(data);
        out[keys[i]] = Bytes(p, p + size);
        zu_free(data, "data copy");
    }
    if (count > 0) zu_argv_free(count, keys);
    zu_cache_close(c);
    return out;
}

inline bool write_store(const char *store, const std::map<std::string, Bytes> &values) {
    zu_cache *c = zu_cache_open(store, 1, 0);
    if (!c) return false;
    bool ok = true;
    for (const auto &[key, value] : values)
        ok = ok &&
             zu_cache_write(value.data(), value.size(), key.c_str(), c, nullptr) == value.size();
    zu_cache_close(c);
    return ok;
}

// A triangle mesh given as separate arrays, the shape zv_mesh_lod_cache takes.
struct Mesh {
    std::vector<fastf_t> points;  // 3 per vertex
    std::vector<int> faces;       // 3 per triangle

    size_t point_count() const { return points.size() / 3; }
    size_t face_count() const { return faces.size() / 3; }
    const point_t *pts() const { return reinterpret_cast<const point_t *>(points.data()); }

    int add_point(double x, double y, double z) {
        points.insert(points.end(), {x, y, z});
        return (int)point_count() - 1;
    }
    void add_face(int a, int b, int c) { faces.insert(faces.end(), {a, b, c}); }
};

// The tetrahedron with corners at the origin and at 1 on each axis.
inline Mesh tetrahedron() {
    Mesh m;
    m.add_point(0, 0, 0);
    m.add_point(1, 0, 0);
    m.add_point(0, 1, 0);
    m.add_point(0, 0, 1);
    m.add_face(0, 1, 2);
    m.add_face(0, 1, 3);
    m.add_face(0, 2, 3);
    m.add_face(1, 2, 3);
    return m;
}

// A mesh whose triangles fall into chosen levels. Two unused anchor points at -100 and 300 fix
// the quantisation box at -201 to 603 on every axis; each triangle has its own three corners,
// placed so that they share one cell up to the level before the wanted one and lie in three
// different cells from the wanted level on.
class LevelMesh {
  public:
    LevelMesh() {
        mesh_.add_point(-100, -100, -100);
        mesh_.add_point(300, 300, 300);
    }

    void add_triangles(int level, int count) {
        for (int i = 0; i < count; i++) add_triangle(level);
    }

    const Mesh &mesh() const { return mesh_; }

  private:
    static double coord(double q) { return q / 65535.0 * 804.0 - 201.0; }

    void add_triangle(int level) {
        // A cell boundary of the wanted level inside one cell of the level before it, all in
        // the grid range the anchors span
        const double cell = (double)(1 << (15 - level));
        double boundary = 16384.0 + cell;
        if (level == 0) boundary = 32768.0;
        if (level == 1) boundary = 16384.0;
        const double delta = 0.2 * cell;
        const double a = coord(boundary - delta), b = coord(boundary + delta);
        const double z = coord(20000.5);
        const int p0 = mesh_.add_point(a, a, z);
        const int p1 = mesh_.add_point(b, a, z);
        const int p2 = mesh_.add_point(a, b, z);
        mesh_.add_face(p0, p1, p2);
    }

    Mesh mesh_;
};

// Values of a mesh written by hand: header values and per-level data, for loaders that must
// cope with what is found in the store.
struct StoredMesh {
    uint64_t key = 77;
    std::map<std::string, Bytes> values;

    void set(const std::string &suffix, const Bytes &value) {
        values[std::to_string(key) + ":" + suffix] = value;
    }
    void erase(const std::string &suffix) { values.erase(std::to_string(key) + ":" + suffix); }

    // A consistent mesh of levels 0 to th with one triangle of three new points per level;
    // the quantisation box is 0 to 100 on x only.
    static StoredMesh with_levels(int th, int levels_with_data) {
        StoredMesh m;
        const int32_t th_value = th;
        m.set("th", bytes_of(&th_value, 1));
        const double sw = 0.66;
        m.set("sw", bytes_of(&sw, 1));
        uint64_t vc[17] = {0}, tc[17] = {0};
        for (int level = 0; level < levels_with_data; level++) {
            vc[level] = 3;
            tc[level] = 1;
            std::vector<double> pts;
            for (int k = 0; k < 3; k++) pts.insert(pts.end(), {10.0 * level + k, 0.0, 0.0});
            m.set("v" + std::to_string(level), bytes_of(pts));
            const int32_t tri[3] = {3 * level, 3 * level + 1, 3 * level + 2};
            m.set("t" + std::to_string(level), bytes_of(tri, 3));
        }
        m.set("vc", bytes_of(vc, 17));
        m.set("tc", bytes_of(tc, 17));
        const double box[6] = {0, 0, 0, 100, 0, 0};
        const float qbox[6] = {0, 0, 0, 100, 0, 0};
        Bytes bb = bytes_of(box, 6);
        const Bytes qb = bytes_of(qbox, 6);
        bb.insert(bb.end(), qb.begin(), qb.end());
        m.set("bb", bb);
        return m;
    }
};

}  // namespace lodtest
