#pragma once
// Shared fixture of the database command tests: database files of either format written with
// the writing library, and a context that opened one of them and owns it.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include "../geocmd_fixture.h"

namespace dbcmds_test {

using geocmd_test::LogCapture;
using geocmd_test::ScratchDir;

/// A database file being written; closed by close() or with the object.
class DbFile {
  public:
    DbFile(const std::string &path, int version = 5) : path_(path) {
        wdbp_ = wdb_fopen_v(path.c_str(), version);
        EXPECT_NE(wdbp_, nullptr) << path;
    }
    ~DbFile() { close(); }
    void close() {
        if (wdbp_) wdb_close(wdbp_);
        wdbp_ = nullptr;
    }
    struct db_i *dbip() const { return wdbp_ ? wdbp_->wdb_dbip : nullptr; }
    struct rt_wdb *wdbp() const { return wdbp_; }

    /// An axis-aligned box from 0 to size.
    DbFile &box(const std::string &name, double size = 1.0) {
        const point_t lo = {0, 0, 0};
        const point_t hi = {size, size, size};
        EXPECT_EQ(mk_rpp(wdbp_, name.c_str(), lo, hi), 0) << name;
        return *this;
    }
    /// A union of the members (a region when asked).
    DbFile &comb(const std::string &name, const std::vector<std::string> &members,
                 bool region = false) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const std::string &m : members) mk_addmember(m.c_str(), &head, nullptr, 'u');
        EXPECT_EQ(mk_comb(wdbp_, name.c_str(), &head, region, nullptr, nullptr, nullptr,
                          region ? 1000 : 0, 0, 0, 0, 0, 0, 0),
                  0)
            << name;
        return *this;
    }
    /// An empty sketch and an extrusion of it.
    DbFile &extrusion(const std::string &name, const std::string &sketch) {
        struct rt_sketch_internal skt = {};
        skt.magic = RT_SKETCH_INTERNAL_MAGIC;
        VSET(skt.u_vec, 1, 0, 0);
        VSET(skt.v_vec, 0, 1, 0);
        if (!db_lookup(dbip(), sketch.c_str(), 0)) {
            EXPECT_EQ(mk_sketch(wdbp_, sketch.c_str(), &skt), 0);
        }
        const point_t V = {0, 0, 0};
        const vect_t h = {0, 0, 1}, u = {1, 0, 0}, v = {0, 1, 0};
        EXPECT_EQ(mk_extrusion(wdbp_, name.c_str(), sketch.c_str(), V, h, u, v, 0), 0);
        return *this;
    }
    /// A binary object of four heights and a displacement map over it.
    DbFile &dsp(const std::string &name, const std::string &data) {
        const unsigned short heights[4] = {1, 2, 3, 4};
        EXPECT_EQ(mk_binunif(wdbp_, data.c_str(), heights, 5, 4), 0);
        mat_t m;
        MAT_IDN(m);
        EXPECT_EQ(mk_dsp_obj(wdbp_, name.c_str(), data.c_str(), 2, 2, m), 0);
        return *this;
    }
    DbFile &title(const std::string &t) {
        EXPECT_EQ(db_update_ident(dbip(), t.c_str(), dbip()->dbi_local2base), 0);
        return *this;
    }

  private:
    std::string path_;
    struct rt_wdb *wdbp_ = nullptr;
};

/// A context that opened a database file (and closes it with itself).
class DbCmds : public ::testing::Test {
  protected:
    void TearDown() override {
        if (gedp_) ged_close(gedp_);
    }
    /// Opens the file in a new context.
    void open(const std::string &path) {
        if (gedp_) ged_close(gedp_);
        gedp_ = ged_open("db", path.c_str(), 1);
        ASSERT_NE(gedp_, nullptr) << path;
    }
    /// Closes the context, writes the file anew with fill and opens it again.
    template <class F>
    void rewrite(const std::string &path, F fill, int version = 5) {
        if (gedp_) ged_close(gedp_);
        gedp_ = nullptr;
        {
            DbFile f(path, version);
            fill(f);
        }
        open(path);
    }
    /// A fresh v5 millimetre database of the given version opened in the context.
    void open_new(int version = 5, const std::string &name = "test.g") {
        { DbFile f(dir_.file(name), version); }
        open(dir_.file(name));
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, std::move(words)); }
    std::string result() const { return geocmd_test::result_of(gedp_); }
    struct db_i *dbip() const { return gedp_->dbip; }
    struct directory *lookup(const std::string &name) const {
        return db_lookup(gedp_->dbip, name.c_str(), 0);
    }
    bool exists(const std::string &name) const { return lookup(name) != nullptr; }

    /// The member names of a combination of the open database, in tree order.
    std::vector<std::string> members(const std::string &name) const { return members_in(dbip(), name); }
    static std::vector<std::string> members_in(struct db_i *dbip, const std::string &name) {
        std::vector<std::string> out;
        struct directory *dp = db_lookup(dbip, name.c_str(), 0);
        struct rt_db_internal intern;
        if (!dp || rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return {"<missing>"};
        if (intern.idb_minor_type != ID_COMBINATION) {
            rt_db_free_internal(&intern);
            return {"<not a combination>"};
        }
        collect(static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree, out);
        rt_db_free_internal(&intern);
        return out;
    }
    /// The names of a database file's objects (the global object left out), sorted.
    static std::vector<std::string> names_in(const std::string &path) {
        std::vector<std::string> out;
        struct db_i *dbip = db_open(path.c_str(), "r");
        if (!dbip) return {"<unopened>"};
        db_dirbuild(dbip);
        for (int h = 0; h < RT_DBNHASH; ++h)
            for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next)
                if (std::string(dp->d_namep) != "_GLOBAL") out.push_back(dp->d_namep);
        db_close(dbip);
        std::sort(out.begin(), out.end());
        return out;
    }

    ScratchDir dir_;
    struct ged *gedp_ = nullptr;

  private:
    static void collect(const union tree *tp, std::vector<std::string> &out) {
        if (!tp) return;
        if (tp->tr_op == OP_DB_LEAF) {
            out.push_back(tp->tr_l.tl_name);
            return;
        }
        collect(tp->tr_b.tb_left, out);
        if (tp->tr_op != OP_NOT) collect(tp->tr_b.tb_right, out);
    }
};

}  // namespace dbcmds_test
