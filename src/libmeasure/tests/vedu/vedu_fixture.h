#pragma once
// An engine with hooks on its three channels, an installation root that holds the default
// format file, and the two boxes written into a database file.

#include <gtest/gtest.h>
#include <measure/vedu.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/list.h>

// Text of each channel, one entry per hook call.
struct Channels {
    std::vector<std::string> out, msg, err;
    std::vector<std::string> seq;  ///< every hook call in order, tagged "out:", "msg:", "err:"
    std::string all(const std::vector<std::string> &v) const {
        std::string s;
        for (const std::string &x : v) s += x;
        return s;
    }
};

inline std::string take(std::vector<std::string> *into, vedu_state *ns, int type) {
    zu_vls v = ZU_VLS_EMPTY;
    vedu_log(&v, ns, type);
    into->push_back(zu_vls_cstr(&v));
    zu_vls_free(&v);
    return into->back();
}

inline void hook_out(vedu_state *ns, void *u) {
    auto *c = static_cast<Channels *>(u);
    c->seq.push_back("out:" + take(&c->out, ns, VEDU_OUT));
}
inline void hook_msg(vedu_state *ns, void *u) {
    auto *c = static_cast<Channels *>(u);
    c->seq.push_back("msg:" + take(&c->msg, ns, VEDU_MSG));
}
inline void hook_err(vedu_state *ns, void *u) {
    auto *c = static_cast<Channels *>(u);
    c->seq.push_back("err:" + take(&c->err, ns, VEDU_ERR));
}

// A scratch folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/vedu_test_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ScratchDir() { (void)!system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string &path() const { return path_; }
    std::string at(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(at(name), std::ios::binary) << text;
    }

  private:
    std::string path_;
};

// An installation root whose data folder holds the default formats (and anything a test adds).
class DataRoot {
  public:
    DataRoot() {
        (void)!system(("mkdir -p '" + dir_.at("share/vedu") + "'").c_str());
        std::ifstream in(VEDU_DEFAULT_NRT, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        dir_.write("share/vedu/default.nrt", s.str());
        const char *old = getenv("ZARVIK_ROOT");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("ZARVIK_ROOT", dir_.path().c_str(), 1);
    }
    ~DataRoot() {
        if (had_)
            setenv("ZARVIK_ROOT", old_.c_str(), 1);
        else
            unsetenv("ZARVIK_ROOT");
    }
    const ScratchDir &dir() const { return dir_; }

  private:
    ScratchDir dir_;
    bool had_ = false;
    std::string old_;
};

class VeduTest : public ::testing::Test {
  protected:
    void SetUp() override {
        analyze_debug = 0;
        ASSERT_EQ(vedu_init(&ns_), 0);
        vedu_udata(&ns_, &ch_);
        vedu_hook(&ns_, hook_out, VEDU_OUT);
        vedu_hook(&ns_, hook_msg, VEDU_MSG);
        vedu_hook(&ns_, hook_err, VEDU_ERR);
    }
    void TearDown() override {
        vedu_destroy(&ns_);
        if (dbip_) db_close(dbip_);
        analyze_debug = 0;
    }

    // Runs a line with fresh channel records; returns its result.
    int run(const std::string &line) {
        ch_ = Channels();
        return vedu_exec(&ns_, line.c_str());
    }
    std::string out() const { return ch_.all(ch_.out); }
    std::string err() const { return ch_.all(ch_.err); }

    // One box region: the region `name` of the solid `name`.s.
    struct Box {
        std::string name;
        int id;
        point_t lo, hi;
        int air = 0;
    };
    // Writes the box regions into a database file and attaches it to the engine.
    void attach(const char *file, const std::vector<Box> &regions) {
        dbip_ = db_create(scratch_.at(file).c_str(), 5);
        ASSERT_NE(dbip_, nullptr);
        rt_wdb *w = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK);
        for (const Box &b : regions) {
            const std::string solid = b.name + ".s";
            ASSERT_EQ(mk_rpp(w, solid.c_str(), b.lo, b.hi), 0);
            zu_list head;
            ZU_LIST_INIT(&head);
            mk_addmember(solid.c_str(), &head, nullptr, WMOP_UNION);
            ASSERT_EQ(mk_comb(w, b.name.c_str(), &head, 1, nullptr, nullptr, nullptr, b.id, b.air,
                              1, 100, 0, 0, 0),
                      0);
        }
        ASSERT_EQ(vedu_init_dbip(&ns_, dbip_), 0);
    }
    // Regions A (0,0,0)..(1,1,1) and B (2,0,0)..(3,1,1), millimetres, attached to the engine.
    void boxes() {
        attach("boxes.g", {{"A", 1, {0, 0, 0}, {1, 1, 1}}, {"B", 2, {2, 0, 0}, {3, 1, 1}}});
    }

    DataRoot root_;
    ScratchDir scratch_;
    vedu_state ns_{};
    Channels ch_;
    db_i *dbip_ = nullptr;
};
