/*
 * Writes small models into the database open in gedp_, runs commands on it and reads the objects
 * they leave behind. A test first builds its solids and combinations, then calls run, and then
 * looks at result() and at the database through the reading helpers. Those helpers look an object
 * up by name on each call and keep nothing between calls, so they see what the last command left.
 * They report a missing object or one of the wrong type through a marker value instead of failing
 * the test themselves. Objects read from the database are copied into plain C++ values before
 * their internal form is freed.
 */
#pragma once
// Models and measures for the facetize_old and bev tests: spheres, boxes, regions, point clouds
// written with the database writing library, and the meshes the commands produce read back.

#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../geocmd_fixture.h"

namespace geocmd_test {

class FacetizeOldTest : public GedWithDb {
  protected:
    rt_wdb *wdb() { return wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DEFAULT); }

    // The ASSERT in the writing helpers returns from the helper, not from the test: a failed write
    // is reported, and the test goes on without the object.
    void sphere(const char *name, double r) {
        point_t c = {0, 0, 0};
        ASSERT_EQ(mk_sph(wdb(), name, c, r), 0);
    }
    void box(const char *name, double lo, double hi) {
        point_t a = {lo, lo, lo}, b = {hi, hi, hi};
        ASSERT_EQ(mk_rpp(wdb(), name, a, b), 0);
    }
    // A combination (region_kind 1: a region) of members joined by their operators.
    void comb(const char *name, const std::vector<std::pair<const char *, char>> &members,
              int region = 0) {
        zu_list head;
        ZU_LIST_INIT(&head);
        // Members are added in the order given, so the first pair is the leftmost operand. The
        // names need not exist in the database, which lets a test refer to a missing object.
        for (auto &m : members) mk_addmember(m.first, &head, nullptr, m.second);
        // A region gets the id 1000, a plain combination 0.
        ASSERT_EQ(mk_comb(wdb(), name, &head, region, nullptr, nullptr, nullptr, region ? 1000 : 0,
                          0, 0, 0, 0, 0, 0),
                  0);
    }
    void cloud(const char *name, int n) {
        std::vector<double> xyz;
        // Point i is (i, i % 3, i % 5), so point 7 is (7, 1, 2). x differs from point to point, so
        // there are no duplicates.
        for (int i = 0; i < n; i++)
            xyz.insert(xyz.end(), {double(i), double(i % 3), double(i % 5)});
        ASSERT_EQ(mk_pnts(wdb(), name, 0, xyz.size() / 3, xyz.data(), nullptr, nullptr, nullptr, 0),
                  0);
    }

    bool exists(const std::string &name) {
        return db_lookup(gedp_->dbip, name.c_str(), 0) != nullptr;
    }

    // The minor type of an object, or -1.
    int type_of(const std::string &name) {
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        if (!dp) return -1;
        rt_db_internal in;
        int t = rt_db_get_internal(&in, dp, gedp_->dbip, nullptr);
        // A negative t means that the read failed, and there is then nothing to free.
        if (t >= 0) rt_db_free_internal(&in);
        return t;
    }

    // The defaults describe a BoT that could not be read. solid_errors starts at -1 so that a
    // missing mesh cannot pass for a closed one, which has 0.
    struct BotInfo {
        bool ok = false;
        int mode = 0, orientation = 0;
        int solid_errors = -1;
        double volume = 0;
    };
    BotInfo bot_info(const std::string &name) {
        BotInfo b;
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        if (!dp) return b;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_BOT) {
            rt_db_free_internal(&in);
            return b;
        }
        auto *bot = static_cast<rt_bot_internal *>(in.idb_ptr);
        b.ok = true;
        b.mode = bot->bot_mode;
        b.orientation = bot->orientation;
        b.solid_errors = zg_trimesh_solid2(int(bot->num_vertices), int(bot->num_faces),
                                           bot->vertices, bot->faces, nullptr);
        // The vertices are stored as a flat run of x, y, z values; the cast reads each three of
        // them as one point.
        b.volume =
            zg_trimesh_volume(bot->faces, bot->num_faces,
                              reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices);
        rt_db_free_internal(&in);
        return b;
    }

    // The member names of a combination, in order.
    std::vector<std::string> members(const std::string &name) {
        std::vector<std::string> out;
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        if (!dp) return out;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_COMBINATION) {
            rt_db_free_internal(&in);
            return out;
        }
        collect(static_cast<rt_comb_internal *>(in.idb_ptr)->tree, out);
        rt_db_free_internal(&in);
        return out;
    }
    // The members of a combination with the operators that join them (OP_UNION, ...).
    std::vector<std::pair<std::string, int>> member_ops(const std::string &name) {
        std::vector<std::pair<std::string, int>> out;
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        rt_db_internal in;
        if (!dp || rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_COMBINATION) return out;
        directory **children = nullptr;
        int *ops = nullptr;
        // The two arrays are allocated by the call and freed here. The names are copied into
        // strings first.
        const int n = db_comb_children(gedp_->dbip, static_cast<rt_comb_internal *>(in.idb_ptr),
                                       &children, &ops, nullptr);
        for (int i = 0; i < n; i++) out.push_back({children[i]->d_namep, ops[i]});
        zu_free(children, "children");
        zu_free(ops, "ops");
        rt_db_free_internal(&in);
        return out;
    }
    // The two markers keep a missing object apart from an object without the attribute.
    std::string attr(const std::string &name, const char *key) {
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        if (!dp) return "<no object>";
        zu_attribute_value_set avs;
        // Set up before the read, so that the zu_avs_free below is valid whether or not the read
        // succeeds. The value is copied out of the set before that.
        zu_avs_init_empty(&avs);
        std::string v = "<unset>";
        if (db5_get_attributes(gedp_->dbip, &avs, dp) == 0 && zu_avs_get(&avs, key))
            v = zu_avs_get(&avs, key);
        zu_avs_free(&avs);
        return v;
    }
    size_t object_count() { return db_directory_size(gedp_->dbip); }

    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, words); }
    std::string result() { return result_of(gedp_); }

  private:
    // Walks left before right, so the names come out in the order of the expression: b - s2 gives
    // b, s2. The operators are dropped here, and member_ops keeps them. A node with another
    // operator adds nothing.
    static void collect(const union tree *t, std::vector<std::string> &out) {
        if (!t) return;
        if (t->tr_op == OP_DB_LEAF) {
            out.push_back(t->tr_l.tl_name);
            return;
        }
        if (t->tr_op == OP_UNION || t->tr_op == OP_INTERSECT || t->tr_op == OP_SUBTRACT) {
            collect(t->tr_b.tb_left, out);
            collect(t->tr_b.tb_right, out);
        }
    }
};

// Volumes of the shared models: sphere s of radius 10, and c = b - s2 with b = [0,10]^3 and s2 a
// sphere of radius 4 at the origin (the box less one eighth of s2).
constexpr double kSphereVolume = 4188.790204786391;
// 268.08 is 4/3 pi 4^3; one eighth of it is 33.51, which leaves about 966.49.
constexpr double kBoxLessOctant = 1000.0 - 268.082573106329 / 8.0;

}  // namespace geocmd_test
