#pragma once
// Test models written into an in-memory database, and a capture of everything logged.

#include <gtest/gtest.h>
#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/hook.h>
#include <zu/list.h>
#include <zu/log.h>

#include <string>
#include <vector>

// An in-memory database that the tests fill with boxes, spheres and regions.
class ModelDb {
  public:
    ModelDb() {
        dbip_ = db_create_inmem();
        wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
    }
    ~ModelDb() { db_close(dbip_); }
    ModelDb(const ModelDb &) = delete;
    ModelDb &operator=(const ModelDb &) = delete;

    struct db_i *dbip() const { return dbip_; }
    struct rt_wdb *wdbp() const { return wdbp_; }

    void box(const char *name, std::initializer_list<double> lo, std::initializer_list<double> hi) {
        point_t l, h;
        std::copy(lo.begin(), lo.end(), l);
        std::copy(hi.begin(), hi.end(), h);
        ASSERT_EQ(mk_rpp(wdbp_, name, l, h), 0);
    }
    void sphere(const char *name, std::initializer_list<double> c, double r) {
        point_t p;
        std::copy(c.begin(), c.end(), p);
        ASSERT_EQ(mk_sph(wdbp_, name, p, r), 0);
    }
    // A region of the listed members (unions) with its id, air code, material and LOS.
    void region(const char *name, std::vector<const char *> members, int id = 1, int air = 0,
                int material = 1, int los = 100) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : members) mk_addmember(m, &head, nullptr, WMOP_UNION);
        ASSERT_EQ(mk_comb(wdbp_, name, &head, 1, nullptr, nullptr, nullptr, id, air, material,
                          los, 0, 0, 0),
                  0);
    }
    // A plain combination of the listed members (unions).
    void comb(const char *name, std::vector<const char *> members) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : members) mk_addmember(m, &head, nullptr, WMOP_UNION);
        ASSERT_EQ(mk_comb(wdbp_, name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0),
                  0);
    }
    // A box region named `name` made of the solid `name`.s.
    void box_region(const std::string &name, std::initializer_list<double> lo,
                    std::initializer_list<double> hi, int material = 1, int air = 0) {
        const std::string s = name + ".s";
        box(s.c_str(), lo, hi);
        region(name.c_str(), {s.c_str()}, 1, air, material);
    }

  private:
    struct db_i *dbip_ = nullptr;
    struct rt_wdb *wdbp_ = nullptr;
};

// Collects everything logged while it lives; other log hooks are set aside meanwhile.
class LogCapture {
  public:
    LogCapture() {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &text_);
    }
    ~LogCapture() {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::string &text() const { return text_; }
    bool has(const std::string &s) const { return text_.find(s) != std::string::npos; }
    // The lines that start with `prefix`, in order.
    std::vector<std::string> lines(const std::string &prefix) const {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text_.size()) {
            size_t nl = text_.find('\n', at);
            if (nl == std::string::npos) nl = text_.size();
            const std::string line = text_.substr(at, nl - at);
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
            at = nl + 1;
        }
        return out;
    }

  private:
    static int collect(void *client_data, void *data) {
        static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
        return 0;
    }
    zu_hook_list saved_ = {0, 0, nullptr};
    std::string text_;
};
