#pragma once
// Database pieces the database benchmarks generate: hand-built constraint objects as leaves and
// balanced union trees over them.
#include <tracer/functab.h>
#include <tracer/tree.h>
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

}  // namespace bench_db
