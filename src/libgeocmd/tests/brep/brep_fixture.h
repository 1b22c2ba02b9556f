#pragma once
// A context with the B-rep command plug-in loaded (from a copy in a scratch installation tree)
// and a database holding the test objects: box (the B-rep of an ARB8), cyl (the B-rep of an rcc),
// the torus tor, the heart h, and the combination both (box and cyl).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <brepkit/brep.h>
#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/list.h>

#include "geocmd_fixture.h"

namespace brep_test {

using geocmd_test::result_of;
using geocmd_test::ScratchDir;

/// Loads the plug-in once per process from a copy in a private installation tree.
inline bool load_brep_plugin() {
    static const bool loaded = [] {
        static ScratchDir *root = new ScratchDir;
        std::filesystem::create_directories(root->file("libexec/ged"));
        const std::string to = root->file("libexec/ged/libgeocmd-brep.so");
        std::filesystem::copy_file(BREP_PLUGIN, to);
        chmod(to.c_str(), 0644);
        return zu_plugin_load(to.c_str()) == 2;
    }();
    return loaded || ged_cmd_exists("brep");
}

/// Writes the B-rep conversion of a primitive internal under a name; 0 on success.
inline int write_brep_of(rt_wdb *w, db_i *dbip, const char *from, const char *name) {
    directory *dp = db_lookup(dbip, from, 0);
    if (!dp) return -1;
    rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return -1;
    zn_tol tol{ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 1 - 1e-6};
    ON_Brep *b = nullptr;
    intern.idb_functab->ft_brep(&b, &intern, &tol);
    rt_db_free_internal(&intern);
    if (!b) return -1;
    const int ret = mk_brep(w, name, b);
    delete b;
    return ret;
}

class BrepCmd : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_TRUE(load_brep_plugin()) << ged_init_msgs();
        w_ = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DEFAULT);
        const fastf_t pts[24] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0,
                                 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
        ASSERT_EQ(mk_arb8(w_, "box.arb", pts), 0);
        ASSERT_EQ(write_brep_of(w_, gedp_->dbip, "box.arb", "box"), 0);
        const point_t base = {30, 0, 0};
        const vect_t h = {0, 0, 10};
        ASSERT_EQ(mk_rcc(w_, "cyl.rcc", base, h, 4), 0);
        ASSERT_EQ(write_brep_of(w_, gedp_->dbip, "cyl.rcc", "cyl"), 0);
        const point_t c = {0, 0, 50};
        const vect_t n = {0, 0, 1};
        ASSERT_EQ(mk_tor(w_, "tor", c, n, 10, 2), 0);
        const vect_t x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
        ASSERT_EQ(mk_hrt(w_, "h", c, x, y, z, 0.5), 0);
        members({{"box", 'u'}, {"cyl", 'u'}}, "both");
    }

    void members(std::initializer_list<std::pair<const char *, int>> ms, const char *name,
                 const unsigned char *rgb = nullptr) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const auto &m : ms) mk_addmember(m.first, &head, nullptr, m.second);
        ASSERT_EQ(mk_comb(w_, name, &head, 0, nullptr, nullptr, rgb, 0, 0, 0, 0, 0, 0, 0), 0);
    }

    int brep(std::vector<const char *> words) {
        words.insert(words.begin(), "brep");
        return geocmd_test::run(gedp_, words);
    }
    std::string out() const { return result_of(gedp_); }
    bool exists(const char *name) const { return db_lookup(gedp_->dbip, name, 0) != nullptr; }

    /// The B-rep stored under a name (a copy), or null.
    ON_Brep *stored(const char *name) const {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return nullptr;
        rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp_->dbip, nullptr) < 0) return nullptr;
        ON_Brep *b = nullptr;
        if (intern.idb_minor_type == ID_BREP) {
            auto *bi = static_cast<rt_brep_internal *>(intern.idb_ptr);
            if (bi->brep) b = new ON_Brep(*bi->brep);
        }
        rt_db_free_internal(&intern);
        return b;
    }
    /// An attribute of a stored object, or "<none>".
    std::string attr(const char *name, const char *key) const {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return "<no object>";
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        db5_get_attributes(gedp_->dbip, &avs, dp);
        const char *v = zu_avs_get(&avs, key);
        std::string s = v ? v : "<none>";
        zu_avs_free(&avs);
        return s;
    }
    std::string file(const std::string &name) const { return dir_.file(name); }
    static std::string slurp(const std::string &path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    rt_wdb *w_ = nullptr;
};

}  // namespace brep_test
