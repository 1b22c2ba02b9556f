#pragma once
// A context with a database of small BoTs, the mesh plug-in loaded from a private copy, and an
// STL reader for the Asset Importer's sample meshes.

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "geocmd_fixture.h"
#include "plugin_copy.h"

namespace bot_test {

using geocmd_test::result_of;

/// A triangle mesh as arrays.
struct Mesh {
    std::vector<fastf_t> v;
    std::vector<int> f;
    size_t nv() const { return v.size() / 3; }
    size_t nf() const { return f.size() / 3; }
};

/// The unit box of 8 vertices and 12 triangles, counter-clockwise seen from outside.
inline Mesh box() {
    return {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
            {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
             1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}};
}

/// A tetrahedron, counter-clockwise seen from outside.
inline Mesh tetra() {
    return {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}};
}

/// Reads an STL file (text or binary) merging bit-equal vertices; false when it cannot.
inline bool read_stl(const std::string &path, Mesh &m) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::tuple<double, double, double>, int> index;
    auto add = [&](double x, double y, double z) {
        auto [it, fresh] = index.emplace(std::make_tuple(x, y, z), static_cast<int>(m.nv()));
        if (fresh) m.v.insert(m.v.end(), {x, y, z});
        m.f.push_back(it->second);
    };
    const bool text = data.compare(0, 5, "solid") == 0 && data.find("facet") != std::string::npos;
    if (text) {
        std::istringstream s(data);
        std::string word;
        while (s >> word) {
            if (word != "vertex") continue;
            double x, y, z;
            s >> x >> y >> z;
            add(x, y, z);
        }
    } else {
        if (data.size() < 84) return false;
        uint32_t n;
        std::memcpy(&n, data.data() + 80, 4);
        if (data.size() < 84 + 50ull * n) return false;
        for (uint32_t t = 0; t < n; ++t) {
            const char *rec = data.data() + 84 + 50 * t + 12;
            for (int c = 0; c < 3; ++c) {
                float p[3];
                std::memcpy(p, rec + 12 * c, 12);
                add(p[0], p[1], p[2]);
            }
        }
    }
    return m.nf() > 0 && m.f.size() % 3 == 0;
}

/// The whole file as text; empty when missing.
inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Output of a command line run through the shell.
inline std::string shell(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

/// A context on a scratch database with the plug-in's commands registered.
class BotTest : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_TRUE(geocmd_test::load_plugin_copy(BOT_PLUGIN, "bot")) << ged_init_msgs();
        wdb_ = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DEFAULT);
        ASSERT_NE(wdb_, nullptr);
    }

    void put(const char *name, const Mesh &m, unsigned char orientation = RT_BOT_CCW,
             unsigned char mode = RT_BOT_SOLID, const std::vector<fastf_t> &thickness = {}) {
        ASSERT_EQ(mk_bot(wdb_, name, mode, orientation, 0, m.nv(), m.nf(), m.v.data(), m.f.data(),
                         thickness.empty() ? nullptr : thickness.data(), nullptr),
                  0);
    }

    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, std::move(words)); }
    std::string out() const { return result_of(gedp_); }

    rt_wdb *wdb_ = nullptr;
};

}  // namespace bot_test
