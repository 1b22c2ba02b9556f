// Database reduction: dangling references, folding of union-only combinations, attributes.

#include <gtest/gtest.h>
#include <tracer/attr.h>
#include <tracer/reduce.h>
#include <zu/avs.h>
#include <zu/ptbl.h>

#include <map>
#include <string>
#include <vector>

#include "walk_test_db.h"

namespace {

struct MemberView {
    char op;
    std::string name;
    std::vector<double> mat;  // empty for no matrix
};

std::vector<MemberView> members_of(TreeDb &db, const char *name) {
    std::vector<MemberView> out;
    struct directory *dp = db.dp(name);
    if (!dp) return out;
    rt_db_internal ip;
    EXPECT_GE(rt_db_get_internal(&ip, dp, db.dbip(), nullptr), 0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    if (comb->tree) {
        size_t n = db_tree_nleaves(comb->tree);
        std::vector<rt_tree_array> list(n + 1);
        size_t got = db_flatten_tree(list.data(), comb->tree, OP_UNION, 0) - list.data();
        for (size_t i = 0; i < got; i++) {
            MemberView m;
            m.op = list[i].tl_op == OP_UNION ? 'u' : list[i].tl_op == OP_SUBTRACT ? '-' : '+';
            m.name = list[i].tl_tree->tr_l.tl_name;
            if (list[i].tl_tree->tr_l.tl_mat)
                m.mat.assign(list[i].tl_tree->tr_l.tl_mat, list[i].tl_tree->tr_l.tl_mat + 16);
            out.push_back(m);
        }
    }
    rt_db_free_internal(&ip);
    return out;
}

std::vector<std::string> names_of(TreeDb &db, const char *name) {
    std::vector<std::string> out;
    for (const MemberView &m : members_of(db, name)) out.push_back(std::string(1, m.op) + m.name);
    return out;
}

void set_attrs(TreeDb &db, const char *name, const std::map<std::string, std::string> &attrs) {
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (const auto &[k, v] : attrs) zu_avs_add(&avs, k.c_str(), v.c_str());
    ASSERT_EQ(db5_replace_attributes(db.dp(name), &avs, db.dbip()), 0);
    zu_avs_free(&avs);
}

std::map<std::string, std::string> attrs_of(TreeDb &db, const char *name) {
    std::map<std::string, std::string> out;
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    EXPECT_GE(db5_get_attributes(db.dbip(), &avs, db.dp(name)), 0);
    for (size_t i = 0; i < avs.count; i++) out[avs.avp[i].name] = avs.avp[i].value;
    zu_avs_free(&avs);
    return out;
}

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

TEST(ReduceDb, DanglingReferencesDeleteCombinationsPassByPass) {
    TreeDb db;
    db.leaf("s");
    db.comb("only_missing", "l gone");
    db.comb("holds_only", "l only_missing");
    db.comb("mixed", "u {l holds_only} {l s}");
    db.comb("top", "u {l mixed} {l gone}");
    ASSERT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(db.dp("only_missing"), nullptr);
    EXPECT_EQ(db.dp("holds_only"), nullptr);
    // "mixed" lost its dangling member and, used once by a union-only parent, was folded.
    EXPECT_EQ(db.dp("mixed"), nullptr);
    EXPECT_EQ(names_of(db, "top"), (std::vector<std::string>{"us"}));
    EXPECT_NE(db.dp("s"), nullptr);
}

TEST(ReduceDb, FoldKeepsReferencingOperatorAndComposesMatrices) {
    TreeDb db;
    db.leaf("a");
    db.leaf("b");
    db.leaf("c");
    // a at x+1, b at y+2 inside x; x used by p under a quarter turn about z, subtracted.
    db.comb(
        "x",
        ("u {l a " + translate_text(1, 0, 0) + "} {l b " + translate_text(0, 2, 0) + "}").c_str());
    db.comb("p", "- {l c} {l x {0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1}}");
    ASSERT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(db.dp("x"), nullptr);
    std::vector<MemberView> m = members_of(db, "p");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].op, 'u');
    EXPECT_EQ(m[0].name, "c");
    if (!m[0].mat.empty()) {
        EXPECT_EQ(m[0].mat, kIdentity);
    }
    EXPECT_EQ(m[1].op, '-');
    EXPECT_EQ(m[1].name, "a");
    EXPECT_EQ(m[1].mat, (std::vector<double>{0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m[2].op, '-');
    EXPECT_EQ(m[2].name, "b");
    EXPECT_EQ(m[2].mat, (std::vector<double>{0, -1, 0, -2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(ReduceDb, WhatIsNeverFolded) {
    struct Case {
        const char *name;
        const char *x_tree;
        bool preserve_x;
        bool x_has_parent;
    };
    const Case cases[] = {
        {"preserved", "u {l a} {l b}", true, true},
        {"not union only", "- {l a} {l b}", false, true},
        {"unused", "u {l a} {l b}", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeDb db;
        db.leaf("a");
        db.leaf("b");
        db.comb("x", c.x_tree);
        if (c.x_has_parent) db.comb("p", "l x");
        std::vector<std::string> before = names_of(db, "x");
        zu_ptbl keep;
        zu_ptbl_init(&keep, 8, "keep");
        if (c.preserve_x) zu_ptbl_ins(&keep, db.dp("x"));
        ASSERT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, &keep), 0);
        zu_ptbl_free(&keep);
        ASSERT_NE(db.dp("x"), nullptr);
        EXPECT_EQ(names_of(db, "x"), before);
        if (c.x_has_parent) {
            EXPECT_EQ(names_of(db, "p"), (std::vector<std::string>{"ux"}));
        }
    }
}

TEST(ReduceDb, AttributesDecideTheFold) {
    using Attrs = std::map<std::string, std::string>;
    struct Case {
        const char *name;
        Attrs x, p, y;        // y: a preserved sibling of x inside p
        const char *ignored;  // null: none
        bool folded;
        Attrs p_after;
    };
    const Case cases[] = {
        {"same value in parent", {{"k", "v"}}, {{"k", "v"}}, {}, nullptr, true, {{"k", "v"}}},
        {"parent differs, sibling lacks attributes",
         {{"k", "v"}},
         {{"k", "w"}},
         {},
         nullptr,
         false,
         {{"k", "w"}}},
        {"parent differs, sibling holds another value",
         {{"k", "v"}},
         {{"k", "w"}},
         {{"k", "z"}},
         nullptr,
         false,
         {{"k", "w"}}},
        {"parent lacks it, sibling agrees: copied",
         {{"k", "v"}},
         {{"o", "1"}},
         {{"k", "v"}},
         nullptr,
         true,
         {{"k", "v"}, {"o", "1"}}},
        {"ignored name neither blocks nor copies",
         {{"k", "v"}},
         {{"o", "1"}},
         {},
         "k",
         true,
         {{"o", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeDb db;
        db.leaf("a");
        db.leaf("b");
        db.comb("x", "u {l a} {l b}");
        db.comb("y", "l a");
        db.comb("p", "u {l x} {l y}");
        set_attrs(db, "x", c.x);
        set_attrs(db, "p", c.p);
        set_attrs(db, "y", c.y);
        zu_ptbl keep;
        zu_ptbl_init(&keep, 8, "keep");
        zu_ptbl_ins(&keep, db.dp("y"));
        const char *ignored[] = {c.ignored};
        ASSERT_EQ(rt_reduce_db(db.dbip(), c.ignored ? 1 : 0, ignored, &keep), 0);
        zu_ptbl_free(&keep);
        if (c.folded) {
            EXPECT_EQ(db.dp("x"), nullptr);
            EXPECT_EQ(names_of(db, "p"), (std::vector<std::string>{"ua", "ub", "uy"}));
        } else {
            ASSERT_NE(db.dp("x"), nullptr);
            EXPECT_EQ(attrs_of(db, "x"), c.x);
            EXPECT_EQ(names_of(db, "p"), (std::vector<std::string>{"ux", "uy"}));
        }
        EXPECT_EQ(attrs_of(db, "p"), c.p_after);
    }
}

TEST(ReduceDb, FailureIsLoggedAndReported) {
    // A read-only database refuses the rewritten attributes.
    TreeDb db;
    db.leaf("s");
    db.comb("top", "u {l s} {l gone}");
    db.dbip()->dbi_read_only = 1;
    DbLogCapture log;
    EXPECT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, nullptr), -1);
    EXPECT_TRUE(log.has("db5_replace_attributes() failed\n")) << log.text();
}
