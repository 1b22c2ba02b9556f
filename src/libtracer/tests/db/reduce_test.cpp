// Reduction: coarser copies of meshes; database reduction with dangling references, folding of
// union-only combinations, attributes.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/reduce.h>
#include <zu/avs.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "walk_test_db.h"

namespace {

// One leaf of a combination, copied out so that it stays valid after the record is freed. The
// matrix is 16 values by rows, with the translation in entries 3, 7 and 11.
struct MemberView {
    char op;
    std::string name;
    std::vector<double> mat;  // empty for no matrix
};

// Reads a combination back from the database and lists its leaves from left to right. A missing
// object and a combination without a tree both give an empty list, so tests that care about the
// difference check db.dp() as well. The name must belong to a combination, because the record is
// cast without a look at its type.
std::vector<MemberView> members_of(TreeDb &db, const char *name) {
    std::vector<MemberView> out;
    struct directory *dp = db.dp(name);
    if (!dp) return out;
    rt_db_internal ip;
    EXPECT_GE(rt_db_get_internal(&ip, dp, db.dbip(), nullptr), 0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    if (comb->tree) {
        size_t n = db_tree_nleaves(comb->tree);
        // One slot more than there are leaves, so the vector is never empty.
        std::vector<rt_tree_array> list(n + 1);
        // The flattening returns the position after the last slot it filled, so the difference is
        // the number of leaves. The first leaf has no operator of its own and gets the union
        // passed in: "- {l c} {l x}" reads back as u c, - x.
        size_t got = db_flatten_tree(list.data(), comb->tree, OP_UNION, 0) - list.data();
        for (size_t i = 0; i < got; i++) {
            MemberView m;
            // Any operator other than union and subtraction shows as '+'.
            m.op = list[i].op == OP_UNION ? 'u' : list[i].op == OP_SUBTRACT ? '-' : '+';
            m.name = list[i].node->tr_l.tl_name;
            if (list[i].node->tr_l.tl_mat)
                m.mat.assign(list[i].node->tr_l.tl_mat, list[i].node->tr_l.tl_mat + 16);
            out.push_back(m);
        }
    }
    // Releases the tree together with the names and matrices it holds, which is why the loop above
    // copies them.
    rt_db_free_internal(&ip);
    return out;
}

// Joins operator and name for short comparisons: a member s under union becomes "us". Matrices are
// left out.
std::vector<std::string> names_of(TreeDb &db, const char *name) {
    std::vector<std::string> out;
    for (const MemberView &m : members_of(db, name)) out.push_back(std::string(1, m.op) + m.name);
    return out;
}

// The given map becomes the object's whole attribute set, not an addition to it. The object must
// already exist.
void set_attrs(TreeDb &db, const char *name, const std::map<std::string, std::string> &attrs) {
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (const auto &[k, v] : attrs) zu_avs_add(&avs, k.c_str(), v.c_str());
    ASSERT_EQ(db5_replace_attributes(db.dp(name), &avs, db.dbip()), 0);
    zu_avs_free(&avs);
}

// Returns a map so that comparisons do not depend on the order in which attributes are stored.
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

// No object called "gone" exists. Without it only_missing is empty and is deleted, which in turn
// leaves holds_only with a dangling member, so one pass over the database is not enough. "mixed"
// keeps s and "top" loses its own reference to gone.
TEST(ReduceDb, DanglingReferencesDeleteCombinationsPassByPass) {
    TreeDb db;
    db.leaf("s");
    db.comb("only_missing", "l gone");
    db.comb("holds_only", "l only_missing");
    db.comb("mixed", "u {l holds_only} {l s}");
    db.comb("top", "u {l mixed} {l gone}");
    // The null arguments mean that no attribute names are ignored and no objects are preserved.
    ASSERT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(db.dp("only_missing"), nullptr);
    EXPECT_EQ(db.dp("holds_only"), nullptr);
    // "mixed" lost its dangling member and, used once by a union-only parent, was folded.
    EXPECT_EQ(db.dp("mixed"), nullptr);
    EXPECT_EQ(names_of(db, "top"), (std::vector<std::string>{"us"}));
    // Folding removes the combination in between, not the leaf it referred to.
    EXPECT_NE(db.dp("s"), nullptr);
}

// Since c - (a u b) equals c - a - b, both members of x must take over the subtraction with which
// p refers to x, and each must carry the matrix of that reference.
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
    // c was given no matrix, so both no matrix and a stored identity are accepted.
    if (!m[0].mat.empty()) {
        EXPECT_EQ(m[0].mat, kIdentity);
    }
    EXPECT_EQ(m[1].op, '-');
    EXPECT_EQ(m[1].name, "a");
    // The referencing matrix goes on the left: the quarter turn carries the offset (1, 0, 0) to
    // (0, 1, 0), hence the 1 in entry 7. The other order would leave the 1 in entry 3.
    EXPECT_EQ(m[1].mat, (std::vector<double>{0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m[2].op, '-');
    EXPECT_EQ(m[2].name, "b");
    // Here the turn carries (0, 2, 0) to (-2, 0, 0), hence the -2 in entry 3.
    EXPECT_EQ(m[2].mat, (std::vector<double>{0, -1, 0, -2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(ReduceDb, WhatIsNeverFolded) {
    struct Case {
        const char *name;
        const char *x_tree;
        bool preserve_x;
        bool x_has_parent;
    };
    // Each case breaks one condition of the fold: x is on the preserve list, x contains a
    // subtraction, or no parent exists to take its members. An unused combination is kept, not
    // deleted.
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
        // Taken before the reduction, to show afterwards that the members of x are unchanged.
        std::vector<std::string> before = names_of(db, "x");
        zu_ptbl keep;
        zu_ptbl_init(&keep, 8, "keep");
        // The table holds directory entries, not names, so x has to exist before it can be added.
        if (c.preserve_x) zu_ptbl_ins(&keep, db.dp("x"));
        ASSERT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, &keep), 0);
        zu_ptbl_free(&keep);
        // names_of() gives an empty list for a missing object, so existence is checked separately
        // first.
        ASSERT_NE(db.dp("x"), nullptr);
        EXPECT_EQ(names_of(db, "x"), before);
        if (c.x_has_parent) {
            EXPECT_EQ(names_of(db, "p"), (std::vector<std::string>{"ux"}));
        }
    }
}

// Folding x drops its attributes, so it is allowed only if p already has the same value or can
// take it over. In the fourth case p has no k and the sibling y also holds k=v, so k=v is copied
// to p and the fold goes ahead. In the second and third p holds w against v, which blocks it.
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
        // y is a union-only combination used once, just like x. Without being preserved it could
        // be folded as well, and the member lists expected below would not hold.
        zu_ptbl_ins(&keep, db.dp("y"));
        // With no ignored name the single entry is null; the count of 0 passed below keeps it from
        // being used.
        const char *ignored[] = {c.ignored};
        ASSERT_EQ(rt_reduce_db(db.dbip(), c.ignored ? 1 : 0, ignored, &keep), 0);
        zu_ptbl_free(&keep);
        if (c.folded) {
            EXPECT_EQ(db.dp("x"), nullptr);
            // The members of x take its place in the list, ahead of y.
            EXPECT_EQ(names_of(db, "p"), (std::vector<std::string>{"ua", "ub", "uy"}));
        } else {
            ASSERT_NE(db.dp("x"), nullptr);
            // A refused fold must leave x as it was, with its attributes and its place in p.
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
    // Set only after the objects are written, since building them needs a writable database.
    // Dropping the dangling member of top then forces a write, which fails.
    db.dbip()->dbi_read_only = 1;
    DbLogCapture log;
    EXPECT_EQ(rt_reduce_db(db.dbip(), 0, nullptr, nullptr), -1);
    EXPECT_TRUE(log.has("db5_replace_attributes() failed\n")) << log.text();
}

namespace {

// A BoT object holding the given mesh, released on destruction.
struct BotObj {
    rt_db_internal ip;
    // Takes three coordinates per vertex and three vertex indices per triangle.
    explicit BotObj(const std::vector<double> &verts, const std::vector<int> &faces,
                    int mode = RT_BOT_SOLID) {
        RT_DB_INTERNAL_INIT(&ip);
        // Zeroed memory, so the fields not set below are null or zero when the record is released.
        auto *bot =
            static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = (unsigned char)mode;
        bot->orientation = RT_BOT_CCW;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        // The arrays are copied into memory from the library's allocator because
        // rt_db_free_internal() releases them along with the mesh; the storage of a std::vector
        // could not be handed over. The factors 8 and 4 are the sizes of a double and an int.
        bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "BOT vertices"));
        memcpy(bot->vertices, verts.data(), verts.size() * 8);
        bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "BOT faces"));
        memcpy(bot->faces, faces.data(), faces.size() * 4);
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        // The function table entry must match the type, as it supplies the operations for this
        // kind of object, including its release.
        ip.idb_functab = &OBJ[ID_BOT];
        ip.idb_ptr = bot;
    }
    // Releases whatever the record holds at that time, which may be a reduced mesh that has
    // replaced the first one.
    ~BotObj() { rt_db_free_internal(&ip); }
    const rt_bot_internal *bot() const { return static_cast<const rt_bot_internal *>(ip.idb_ptr); }
};

// A closed unit sphere of `stacks` bands and `slices` sectors.
BotObj *sphere_bot(int stacks, int slices) {
    // Vertex 0 is the north pole, then come stacks - 1 rings of `slices` vertices, and the south
    // pole is last. For 16 stacks and 24 slices that makes 2 + 15 * 24 = 362 vertices and 24 + 14
    // * 48 + 24 = 720 triangles.
    std::vector<double> v = {0, 0, 1};
    std::vector<int> f;
    for (int s = 1; s < stacks; s++) {
        double phi = M_PI * s / stacks;
        for (int k = 0; k < slices; k++) {
            double th = 2 * M_PI * k / slices;
            v.insert(v.end(), {sin(phi) * cos(th), sin(phi) * sin(th), cos(phi)});
        }
    }
    v.insert(v.end(), {0, 0, -1});
    // Valid only after the south pole has been appended, since it is the index of the last vertex.
    const int south = (int)v.size() / 3 - 1;
    // Rings count from 1. The remainder makes the last sector share vertices with the first, which
    // closes the mesh: with 24 slices ring(1, 24) is 1, the same as ring(1, 0), and ring(2, 0) is
    // 25.
    auto ring = [slices](int s, int k) { return 1 + (s - 1) * slices + (k % slices); };
    // Corners run counter-clockwise seen from outside, here and in the loops below, to agree with
    // the RT_BOT_CCW set by BotObj.
    for (int k = 0; k < slices; k++) f.insert(f.end(), {0, ring(1, k), ring(1, k + 1)});
    // Each cell between two rings is split into two triangles along the same diagonal. The last
    // ring is left to the south cap.
    for (int s = 1; s < stacks - 1; s++) {
        for (int k = 0; k < slices; k++) {
            f.insert(f.end(), {ring(s, k), ring(s + 1, k), ring(s + 1, k + 1)});
            f.insert(f.end(), {ring(s, k), ring(s + 1, k + 1), ring(s, k + 1)});
        }
    }
    for (int k = 0; k < slices; k++)
        f.insert(f.end(), {ring(stacks - 1, k), south, ring(stacks - 1, k + 1)});
    // The caller owns the result.
    return new BotObj(v, f);
}

// Output record of rt_reduce_obj, released on destruction.
struct Reduced {
    rt_db_internal ip;
    // Initialised at once, so the destructor never works on indeterminate fields, even if the
    // reduction fails before writing anything.
    Reduced() { RT_DB_INTERNAL_INIT(&ip); }
    ~Reduced() { rt_db_free_internal(&ip); }
    const rt_bot_internal *bot() const { return static_cast<const rt_bot_internal *>(ip.idb_ptr); }
};

// Checks the record's type fields and that each face index lies within the vertex array, which the
// callers rely on when they look up corners. A fatal failure ends only this helper, not the
// calling test.
void expect_valid_bot(const rt_db_internal &ip) {
    EXPECT_EQ(ip.idb_major_type, 1);
    EXPECT_EQ(ip.idb_type, ID_BOT);
    EXPECT_EQ(ip.idb_functab, &OBJ[ID_BOT]);
    const auto *bot = static_cast<const rt_bot_internal *>(ip.idb_ptr);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->magic, RT_BOT_INTERNAL_MAGIC);
    for (size_t i = 0; i < 3 * bot->num_faces; i++) {
        // Tested before the cast below, which would turn a negative index into a huge unsigned
        // number.
        ASSERT_GE(bot->faces[i], 0);
        ASSERT_LT((size_t)bot->faces[i], bot->num_vertices);
    }
}

}  // namespace

TEST(ReduceObj, LevelDecidesHowFarACurvedMeshIsReduced) {
    std::unique_ptr<BotObj> in(sphere_bot(16, 24));
    // A copy of the input's faces, compared after every case because all cases share the same
    // input mesh.
    const std::vector<int> faces0(in->bot()->faces, in->bot()->faces + 3 * in->bot()->num_faces);
    struct Case {
        const char *name;
        double level;
        unsigned flags;
        bool reduced;
    };
    // The order matters: level 0.5 has to run before the plain level 1, which is compared with its
    // face count. The fixed-tolerance case shows that a longer feature length alone removes
    // nothing from this curved surface.
    const Case cases[] = {
        {"level 0: shortest edge, minimum tolerances", 0.0, 0, false},
        {"level 1 with fixed tolerances: only the feature length grows", 1.0, 1, false},
        {"level 0.5", 0.5, 0, true},
        {"level 1", 1.0, 0, true},
    };
    size_t faces_at_half = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reduced out;
        LogCapture log;
        ASSERT_EQ(0, rt_reduce_obj(&out.ip, &in->ip, c.level, c.flags));
        expect_valid_bot(out.ip);
        if (c.reduced)
            EXPECT_LT(out.bot()->num_faces, faces0.size() / 3);
        else
            EXPECT_EQ(out.bot()->num_faces, faces0.size() / 3);
        if (c.level == 0.5) faces_at_half = out.bot()->num_faces;
        // The `reduced` test leaves out the fixed-tolerance case, which also has level 1 but runs
        // before faces_at_half is set.
        if (c.level == 1.0 && c.reduced) {
            EXPECT_LT(out.bot()->num_faces, faces_at_half);
        }
        // The input is only read.
        EXPECT_EQ(faces0,
                  std::vector<int>(in->bot()->faces, in->bot()->faces + 3 * in->bot()->num_faces));
    }
}

TEST(ReduceObj, FusesDuplicateVerticesBeforeDecimating) {
    // A flat 4 x 4 grid of cells given as separate triangles, each with its own corners.
    const int n = 4;
    std::vector<double> v;
    std::vector<int> f;
    // Appends a new vertex on every call, even for a point already present, and returns its index.
    // The 32 triangles thus get 96 vertices for only 25 distinct points. Equal corners have
    // exactly equal coordinates, as quarters are exact in binary.
    auto corner = [&](int i, int j) {
        v.insert(v.end(), {double(i) / n, double(j) / n, 0});
        return (int)v.size() / 3 - 1;
    };
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            f.insert(f.end(), {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
            f.insert(f.end(), {corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
        }
    }
    // A flat sheet encloses no volume, so it is made a surface and not a solid.
    BotObj in(v, f, RT_BOT_SURFACE);
    Reduced out;
    LogCapture log;
    ASSERT_EQ(0, rt_reduce_obj(&out.ip, &in.ip, 0.0, 0));
    expect_valid_bot(out.ip);
    // Without fusing there would be 96 vertices; the 25 grid points are the most that may remain.
    EXPECT_LE(out.bot()->num_vertices, (size_t)(n + 1) * (n + 1));
    double area = 0;
    const rt_bot_internal *b = out.bot();
    for (size_t k = 0; k < b->num_faces; k++) {
        const double *p = &b->vertices[3 * b->faces[3 * k]];
        const double *q = &b->vertices[3 * b->faces[3 * k + 1]];
        const double *r = &b->vertices[3 * b->faces[3 * k + 2]];
        // The z part of the cross product of two edges, which is twice the signed area. A positive
        // value means that the triangle has neither collapsed nor turned over.
        double z = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
        EXPECT_GT(z, 0);
        area += z / 2;
    }
    // With every triangle facing up, a total of 1 shows that the unit square kept its area: the
    // input is 32 triangles of 1/32 each.
    EXPECT_NEAR(area, 1.0, 1e-12);
}

TEST(ReduceObj, OutputMayReplaceTheInput) {
    std::unique_ptr<BotObj> obj(sphere_bot(16, 24));
    // Stored as a number beforehand, because the mesh behind bot() is replaced by the call.
    const size_t faces0 = obj->bot()->num_faces;
    LogCapture log;
    ASSERT_EQ(0, rt_reduce_obj(&obj->ip, &obj->ip, 1.0, 0));
    expect_valid_bot(obj->ip);
    EXPECT_LT(obj->bot()->num_faces, faces0);
}

TEST(ReduceObj, RefusesBadLevelsAndOtherObjects) {
    std::unique_ptr<BotObj> bot(sphere_bot(4, 6));
    rt_db_internal arb;
    RT_DB_INTERNAL_INIT(&arb);
    // Only the type fields are filled in: the object is to be refused by its type, with no
    // geometry behind it.
    arb.idb_major_type = 1;
    arb.idb_type = ID_ARB8;
    struct Case {
        const char *name;
        const rt_db_internal *in;
        double level;
        const char *message;
    };
    // NaN has its own case because it compares false with everything, so a plain test for below 0
    // or above 1 would let it through. The limits 0 and 1 themselves are accepted, as the level
    // test above shows.
    const Case cases[] = {
        {"negative level", &bot->ip, -0.01, "rt_reduce_obj(): invalid reduction_level\n"},
        {"level above 1", &bot->ip, 1.0001, "rt_reduce_obj(): invalid reduction_level\n"},
        {"level not a number", &bot->ip, NAN, "rt_reduce_obj(): invalid reduction_level\n"},
        {"not a BoT", &arb, 0.5, "rt_reduce_obj(): no reduction function for the given object\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal out;
        // Fills the record with a pattern so that any write to it shows up in the memcmp below. It
        // holds no real pointers and so must not be passed to rt_db_free_internal().
        memset(&out, 0x5a, sizeof(out));
        rt_db_internal before = out;
        LogCapture log;
        EXPECT_EQ(-1, rt_reduce_obj(&out, c.in, c.level, 0));
        // Compares the whole log, so a second message would fail the test too.
        EXPECT_EQ(log.text(), c.message);
        EXPECT_EQ(0, memcmp(&out, &before, sizeof(out)));
    }
}
