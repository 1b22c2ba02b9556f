/*
 * Turns the outcome of a comparison into plain Rec values that tests can compare and print, and
 * writes the small objects to be compared. Records come by two routes: callbacks append them to a
 * vector passed as the opaque pointer, or the table readers build them from the diff_avp entries
 * of a diff_result. Both routes send values through v, so an absent value looks the same in
 * either. On the writing side, an internal form is made, stored and then given its attributes, in
 * that order. An ASSERT in these void helpers leaves the helper only, and the calling test runs
 * on.
 */
#pragma once
// Helpers of the comparison tests: attribute sets, recorded pairs and objects written by hand.

#include <gtest/gtest.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/diff.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace diff_test {

using Pair = std::pair<const char *, const char *>;

// Owns its set from construction to destruction. It should be passed by address and not copied,
// since a member-wise copy would share the storage that the destructor frees.
struct Avs {
    zu_attribute_value_set set;
    explicit Avs(std::initializer_list<Pair> pairs) {
        zu_avs_init_empty(&set);
        for (const Pair &p : pairs) zu_avs_add(&set, p.first, p.second);
    }
    ~Avs() { zu_avs_free(&set); }
};

// One recorded pair; "-" stands for no value.
struct Rec {
    std::string name;
    int state = 0;
    std::string left, ancestor, right;
    // Needed for EXPECT_EQ on single records as well as on whole vectors of them.
    bool operator==(const Rec &o) const {
        return name == o.name && state == o.state && left == o.left && ancestor == o.ancestor &&
               right == o.right;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rec.
inline void PrintTo(const Rec &r, std::ostream *os) {
    *os << "{" << r.name << " " << r.state << " " << r.left << " " << r.ancestor << " " << r.right
        << "}";
}

// Building a std::string from a null pointer is undefined, so values that may be null pass through
// here first. A real value "-" cannot be told from an absent one.
inline std::string v(const char *s) {
    return s ? s : "-";
}

inline int add2(const char *n, const char *r, void *d) {
    static_cast<std::vector<Rec> *>(d)->push_back({n, DIFF_NEW, "-", "-", v(r)});
    return DIFF_NEW;
}
inline int del2(const char *n, const char *l, void *d) {
    static_cast<std::vector<Rec> *>(d)->push_back({n, DIFF_GONE, v(l), "-", "-"});
    return DIFF_GONE;
}
inline int chg2(const char *n, const char *l, const char *r, void *d) {
    static_cast<std::vector<Rec> *>(d)->push_back({n, DIFF_ALTERED, v(l), "-", v(r)});
    return DIFF_ALTERED;
}
// A single value arrives and fills both sides, so a difference within the tolerance is not visible
// in the record.
inline int same2(const char *n, const char *val, void *d) {
    static_cast<std::vector<Rec> *>(d)->push_back({n, DIFF_SAME, v(val), "-", v(val)});
    return DIFF_SAME;
}

// The name is copied without the null check that the values get, so the entry must have been
// filled in; diff_init_avp leaves the name null.
inline Rec rec_of(const diff_avp *a) {
    return {a->name, a->diff_state, v(a->left_value), v(a->ancestor_value), v(a->right_value)};
}

// Keeps the order of the table.
inline std::vector<Rec> list(const zu_ptbl *tbl) {
    std::vector<Rec> out;
    for (int64_t i = 0; i < tbl->count; i++)
        out.push_back(rec_of(static_cast<const diff_avp *>(ZU_PTBL_GET(tbl, i))));
    return out;
}

// Gives up the table order; if a name occurred twice, the later entry would replace the earlier.
inline std::map<std::string, Rec> by_name(const zu_ptbl *tbl) {
    std::map<std::string, Rec> out;
    for (const Rec &r : list(tbl)) out[r.name] = r;
    return out;
}

// Parameters come first, then attributes.
inline std::vector<Rec> all(const diff_result *res) {
    std::vector<Rec> out = list(res->param_diffs);
    std::vector<Rec> a = list(res->attr_diffs);
    out.insert(out.end(), a.begin(), a.end());
    return out;
}

// Stores an internal form under a name in an in-memory database.
inline void store(db_i *dbip, const char *name, rt_db_internal *ip, int flags, int minor) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_db_cvt_to_ext5(&ext, name, ip, dbip, 1, 1.0), 0);
    // The serialised copy in ext is all that is needed from here on. The caller's internal form is
    // spent after this call and must not be used again.
    rt_db_free_internal(ip);
    ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name, flags,
                                  (unsigned char)minor),
              0);
    zu_free_external(&ext);
}

// Makes the stored attributes of an object exactly the given pairs.
inline void set_attrs(db_i *dbip, const char *name, std::initializer_list<Pair> attrs) {
    directory *dp = db_lookup(dbip, name, 0);
    ASSERT_NE(dp, nullptr);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (const Pair &p : attrs) zu_avs_add(&avs, p.first, p.second);
    EXPECT_EQ(db5_replace_attributes(dp, &avs, dbip), 0);
    zu_avs_free(&avs);
}

// An empty combination (a region when asked) whose attributes are exactly the given pairs (and
// region = R for a region).
inline void put_comb(db_i *dbip, const char *name, bool region, std::initializer_list<Pair> attrs) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    // The flag is part of the object's body, so it has to be set before the object is stored.
    static_cast<rt_comb_internal *>(ip.idb_ptr)->region_flag = region ? 1 : 0;
    store(dbip, name, &ip, region ? RT_DIR_COMB | RT_DIR_REGION : RT_DIR_COMB, ID_COMBINATION);
    std::vector<Pair> all(attrs);
    // The attributes are replaced as a whole further down, so the region attribute has to be in
    // the list or a region would be left without it.
    if (region) all.push_back({"region", "R"});
    // The directory entry exists only once the object has been stored.
    directory *dp = db_lookup(dbip, name, 0);
    ASSERT_NE(dp, nullptr);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (const Pair &p : all) zu_avs_add(&avs, p.first, p.second);
    EXPECT_EQ(db5_replace_attributes(dp, &avs, dbip), 0);
    zu_avs_free(&avs);
}

// A default constraint object.
inline void put_constraint(db_i *dbip, const char *name) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    OBJ[ID_CONSTRAINT].ft_make(&OBJ[ID_CONSTRAINT], &ip, 0.0);
    store(dbip, name, &ip, RT_DIR_SOLID, ID_CONSTRAINT);
}

}  // namespace diff_test
