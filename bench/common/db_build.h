#pragma once
// Database pieces the database benchmarks generate: hand-built constraint objects as leaves and
// balanced union trees over them.
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <string>
#include <vector>

namespace bench_db {

// A constraint object named `name`, built by hand with one-byte lengths.
inline std::vector<unsigned char> leaf_object(const std::string &name) {
    std::vector<unsigned char> b = {0x76, 0x20, 0x00, 0x20, 0x01, (unsigned char)ID_CONSTRAINT,
                                    0x00};
    b.push_back((unsigned char)(name.size() + 1));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    const char body[] = "ID=1";
    b.push_back((unsigned char)sizeof(body));
    b.insert(b.end(), body, body + sizeof(body));
    while ((b.size() + 1) % 8) b.push_back(0);
    b.push_back(0x35);
    b[6] = (unsigned char)(b.size() / 8);
    return b;
}

inline union tree *leaf_node(const std::string &name) {
    auto *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(name.c_str(), "tl_name");
    return tp;
}

// A balanced union of the named members.
inline union tree *union_of(const std::vector<std::string> &names, size_t lo, size_t hi) {
    if (hi - lo == 1) return leaf_node(names[lo]);
    size_t mid = (lo + hi) / 2;
    auto *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_UNION;
    tp->tr_b.tb_left = union_of(names, lo, mid);
    tp->tr_b.tb_right = union_of(names, mid, hi);
    return tp;
}

// Writes the combination `name`, the union of `members`, into the in-memory database; a region
// with the given id when `region` is set.
inline void put_comb(struct db_i *dbip, const std::string &name,
                     const std::vector<std::string> &members, bool region, int id) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    c->tree = union_of(members, 0, members.size());
    c->region_flag = region ? 1 : 0;
    c->region_id = id;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    rt_db_cvt_to_ext5(&ext, name.c_str(), &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                        RT_DIR_COMB | (region ? RT_DIR_REGION : 0), ID_COMBINATION);
    zu_free_external(&ext);
}

}  // namespace bench_db
