// Combinations: the stored v5 body byte for byte, its region attributes, refusal of broken bodies,
// the matrix slot, the text slots, descriptions, colours and member renaming.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A database record good enough for the importer, which only checks it and remembers it.
struct FakeDb {
    // Everything is zero apart from the magic number, so this record serves for checks and for its
    // address, not for reading objects.
    FakeDb() {
        memset(&dbi, 0, sizeof(dbi));
        dbi.magic = DBI_MAGIC;
    }
    // The importer stores this address in src_dbip, so the record must live as long as the
    // combination read with it.
    struct db_i dbi;
};

// An object record holding a combination; released at the end of the test.
class CombObject {
  public:
    // Leaves a complete combination with an empty tree and no region data, so a test sets just the
    // fields it is about.
    CombObject() {
        RT_DB_INTERNAL_INIT(&ip_);
        rt_comb_make(&OBJ[ID_COMBINATION], &ip_, 0.0);
    }
    // Delegates first, so that a combination exists before set_tree writes to it. A null text
    // keeps the tree empty.
    explicit CombObject(const char *tree) : CombObject() { set_tree(tree); }
    ~CombObject() { rt_db_free_internal(&ip_); }
    // A copy would share idb_ptr, and both destructors would release the same combination.
    CombObject(const CombObject &) = delete;
    CombObject &operator=(const CombObject &) = delete;

    rt_db_internal *ip() { return &ip_; }
    rt_comb_internal *comb() { return static_cast<rt_comb_internal *>(ip_.idb_ptr); }
    // Frees the old tree before putting in the new one. The parser's message is thrown away, so a
    // test that depends on the parse has to check the tree itself.
    void set_tree(const char *text) {
        db_free_tree(comb()->tree);
        struct zu_vls msg = ZU_VLS_EMPTY;
        comb()->tree = text ? db_tree_parse(&msg, text) : nullptr;
        zu_vls_free(&msg);
    }
    std::string tree_list() {
        struct zu_vls v = ZU_VLS_EMPTY;
        db_tree_list(&v, comb()->tree);
        // The text is copied into a std::string before the buffer that holds it is freed.
        std::string s = zu_vls_cstr(&v);
        zu_vls_free(&v);
        return s;
    }
    // Gives null for a missing name, which the tests use to show that an attribute was removed.
    const char *attr(const char *name) const { return zu_avs_get(&ip_.idb_attrs, name); }
    void add_attr(const char *name, const char *value) {
        // The set is initialised once, on the first pair. Doing it again on a later call would
        // lose the pairs already added.
        if (ip_.idb_attrs.magic != ZU_AVS_MAGIC || ip_.idb_attrs.max == 0)
            zu_avs_init(&ip_.idb_attrs, 8, "test");
        zu_avs_add(&ip_.idb_attrs, name, value);
    }

    // Returns the stored body as a vector. The export also updates the attributes of the same
    // record, so a test can call this for that effect and ignore the bytes.
    Bytes export_body() {
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(rt_comb_export5(&ext, &ip_, 1.0, nullptr), 0);
        // The bytes are copied out before the export's buffer is released on the next line.
        Bytes out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
        zu_free_external(&ext);
        return out;
    }

  private:
    rt_db_internal ip_;
};

// Reads a body into a fresh object record, with the attributes already in `attrs` when given.
class Imported {
  public:
    explicit Imported(const Bytes &body,
                      const std::vector<std::pair<const char *, const char *>> &attrs = {},
                      const fastf_t *mat = nullptr) {
        RT_DB_INTERNAL_INIT(&ip_);
        // The attributes must be in the record before the import call, because that is where the
        // importer finds the region data.
        if (!attrs.empty()) {
            zu_avs_init(&ip_.idb_attrs, 8, "test");
            for (const auto &a : attrs) zu_avs_add(&ip_.idb_attrs, a.first, a.second);
        }
        // The importer takes a writable buffer, so it gets a copy and the expected bytes of a test
        // case stay untouched. An empty body is passed as a null pointer with length 0.
        Bytes copy = body;
        zu_external ext = {ZU_EXTERNAL_MAGIC, copy.size(), copy.empty() ? nullptr : copy.data()};
        LogCapture log;
        ret_ = rt_comb_import5(&ip_, &ext, mat, &db_.dbi);
        // Saved as a member because the capture ends with this constructor, while the tests look
        // at the messages later.
        log_ = log.text();
    }
    ~Imported() { rt_db_free_internal(&ip_); }
    Imported(const Imported &) = delete;
    Imported &operator=(const Imported &) = delete;

    // Refusals are reported here and not by a test failure in the constructor, so broken bodies
    // can be tested with the same class.
    int ret() const { return ret_; }
    const std::string &log() const { return log_; }
    rt_comb_internal *comb() { return static_cast<rt_comb_internal *>(ip_.idb_ptr); }
    rt_db_internal *ip() { return &ip_; }
    struct db_i *dbip() {
        return &db_.dbi;
    }
    std::string tree_list() {
        struct zu_vls v = ZU_VLS_EMPTY;
        db_tree_list(&v, comb()->tree);
        std::string s = zu_vls_cstr(&v);
        zu_vls_free(&v);
        return s;
    }

  private:
    // Kept inside the object so that the database record is there for as long as the combination
    // that points to it.
    FakeDb db_;
    rt_db_internal ip_;
    int ret_ = 0;
    std::string log_;
};

/* The stored body ------------------------------------------------------------------------- */

TEST(CombBody, KnownBodiesByteForByte) {
    // Each case is checked in both directions against the same literal bytes: the tree text must
    // export to them, and they must import to read_back. The import never sees the exporter's
    // output, so matching mistakes in writer and reader cannot hide each other.
    struct Case {
        const char *name;
        const char *tree;
        Bytes body;
        const char *read_back;
    } cases[] = {
        {"empty tree", nullptr, {0, 0, 0, 0, 0, 0}, ""},
        {"subtraction of a union",
         "- {u {l A} {l B}} {l C}",
         {0x00, 0x00, 0x03, 0x09, 0x05, 0x01, 0x41, 0x00, 0xff, 0x42,
          0x00, 0xff, 0x43, 0x00, 0xff, 0x01, 0x01, 0x02, 0x01, 0x04},
         "- {u {l A} {l B}} {l C}"},
        {"three unions store no expression",
         "u {u {l A} {l B}} {l C}",
         {0x00, 0x00, 0x03, 0x09, 0x00, 0x01, 0x41, 0x00, 0xff, 0x42, 0x00, 0xff, 0x43, 0x00, 0xff},
         "u {u {l A} {l B}} {l C}"},
        {"not counts towards the depth",
         "! {l A}",
         {0x00, 0x00, 0x01, 0x03, 0x02, 0x02, 0x41, 0x00, 0xff, 0x01, 0x06},
         "! {l A}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CombObject obj(c.tree);
        EXPECT_EQ(obj.export_body(), c.body);
        Imported in(c.body);
        ASSERT_EQ(in.ret(), 0) << in.log();
        EXPECT_EQ(in.tree_list(), c.read_back);
        // An empty listing alone would not tell a missing tree from an empty node, so the pointer
        // is checked too.
        if (!c.tree) {
            EXPECT_EQ(in.comb()->tree, nullptr);
        }
        // The record was merely initialised before the import, so its type, function table and
        // source database must all have been set by the importer.
        EXPECT_EQ(in.comb()->src_dbip, in.dbip());
        EXPECT_EQ(in.ip()->idb_type, ID_COMBINATION);
        EXPECT_EQ(in.ip()->idb_functab, &OBJ[ID_COMBINATION]);
    }
}

// The exclusive-or is the right operand of the intersection, so the body has to keep the grouping:
// the operator of the inner pair comes before that of the outer one, and reading must rebuild the
// same nesting.
TEST(CombBody, ExclusiveOrUnderIntersection) {
    CombObject obj;
    // Nodes and names are allocated one by one because the tree goes to CombObject, which releases
    // it with the record. Zeroed memory leaves the leaf without a matrix.
    auto leaf = [](const char *name) {
        union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = OP_DB_LEAF;
        tp->tr_l.tl_name = zu_strdupm(name, "tl_name");
        return tp;
    };
    // Takes over both operands; they are released with the node.
    auto node = [](int op, union tree *l, union tree *r) {
        union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = op;
        tp->tr_b.tb_left = l;
        tp->tr_b.tb_right = r;
        return tp;
    };
    // The combination starts with an empty tree, so nothing has to be freed before this
    // assignment.
    obj.comb()->tree = node(OP_INTERSECT, leaf("A"), node(OP_XOR, leaf("B"), leaf("C")));
    const Bytes body = {0x00, 0x00, 0x03, 0x09, 0x05, 0x01, 'A',  0,    0xff, 'B',
                        0,    0xff, 'C',  0,    0xff, 0x01, 0x01, 0x01, 0x05, 0x03};
    EXPECT_EQ(obj.export_body(), body);
    Imported in(body);
    ASSERT_EQ(in.ret(), 0) << in.log();
    EXPECT_EQ(in.tree_list(), "n {l A} {^ {l B} {l C}}");
}

// Node kinds that the body has no token for (they can be typed in through the tree text) are
// refused with a message, before the body or the region attributes are touched.
TEST(CombBody, NodeKindsWithoutTokenAreRefused) {
    struct Case {
        const char *name;
        const char *tree;
        // Used to build the expected message, which names the refused node by its operator number.
        int op;
    } cases[] = {
        {"empty node", "u {l a} {N}", OP_NOP},
        {"unary G", "G {l a}", OP_UNARY_G},
        {"unary X under a complement", "! {X {l a}}", OP_UNARY_X},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CombObject obj(c.tree);
        // Without this check a failed parse would look like an empty tree, which can be stored,
        // and the test would fail for a misleading reason.
        ASSERT_NE(obj.comb()->tree, nullptr);
        // Marks the combination as a region, so a completed export would add a "region" attribute.
        // Its absence at the end shows that the refusal came before the attributes were changed.
        obj.comb()->region_flag = 1;
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        LogCapture log;
        EXPECT_EQ(rt_comb_export5(&ext, obj.ip(), 1.0, nullptr), -1);
        EXPECT_NE(log.text().find("tree holds a node of kind " + std::to_string(c.op) +
                                  " that cannot be stored, write aborted\n"),
                  std::string::npos)
            << log.text();
        // The caller's buffer must still be empty, so after a refusal there is nothing to free or
        // to write.
        EXPECT_EQ(ext.ext_buf, nullptr);
        EXPECT_EQ(ext.ext_nbytes, 0u);
        EXPECT_EQ(obj.attr("region"), nullptr);
    }
}

// A body of unions alone holds a plain list of leaves and no expression, so the reader chooses the
// shape. It joins neighbours in rounds and keeps the order: A B C D E become AB, CD, E, then ABCD,
// E, then the root.
TEST(CombBody, UnionsReadBackBalanced) {
    struct Case {
        const char *name;
        Bytes body;
        const char *read_back;
    } cases[] = {
        {"four members",
         {0x00, 0x00, 0x04, 0x0c, 0x00, 0x01, 'A', 0, 0xff, 'B', 0, 0xff, 'C', 0, 0xff, 'D', 0,
          0xff},
         "u {u {l A} {l B}} {u {l C} {l D}}"},
        {"five members",
         {0x00, 0x00, 0x05, 0x0f, 0x00, 0x01, 'A',  0,   0xff, 'B', 0,
          0xff, 'C',  0,    0xff, 'D',  0,    0xff, 'E', 0,    0xff},
         "u {u {u {l A} {l B}} {u {l C} {l D}}} {l E}"},
        {"one member", {0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 'A', 0, 0xff}, "l A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Imported in(c.body);
        ASSERT_EQ(in.ret(), 0) << in.log();
        EXPECT_EQ(in.tree_list(), c.read_back);
    }

    // Whatever the written shape, unions come back balanced.
    CombObject right_leaning("u {l A} {u {l B} {u {l C} {l D}}}");
    // The leaning A (B (C D)) comes back as (A B) (C D). The set of points is the same because the
    // leaf order is kept and union is associative.
    Imported in(right_leaning.export_body());
    EXPECT_EQ(in.tree_list(), "u {u {l A} {l B}} {u {l C} {l D}}");
}

// A member list of a converted scene, built one member after the other, is a chain as deep as
// it is long: writing, reading, copying, counting, searching and freeing it walk no deeper on
// the call stack than a short one.
TEST(CombBody, ChainsOfAQuarterMillionMembers) {
    // At this depth a function that called itself once per level would need 250000 nested frames,
    // enough to exhaust a usual call stack.
    constexpr int kMembers = 250000;
    // Both operators are needed because they take different paths: unions are stored as a bare
    // leaf list, while subtractions need an expression.
    for (const int op : {OP_UNION, OP_SUBTRACT}) {
        SCOPED_TRACE(op == OP_UNION ? "unions" : "subtractions");
        CombObject chain;
        union tree *tp = nullptr;
        for (int i = 0; i < kMembers; i++) {
            union tree *leaf = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "leaf"));
            leaf->magic = RT_TREE_MAGIC;
            leaf->tr_op = OP_DB_LEAF;
            leaf->tr_l.tl_name = zu_strdupm(("m" + std::to_string(i)).c_str(), "tl_name");
            // Just the last leaf gets a matrix, so a search that finds it can be told from one
            // that stops at another leaf. An identity is written as no matrix and so does not
            // change the body.
            if (i == kMembers - 1) leaf->tr_l.tl_mat = zn_mat_dup(zn_mat_identity);
            // The first leaf is the whole tree until a second one arrives; from then on each new
            // node takes the tree so far as its left operand.
            if (!tp) {
                tp = leaf;
                continue;
            }
            union tree *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "node"));
            node->magic = RT_TREE_MAGIC;
            // The innermost node is a union in both runs. The subtraction chain thus holds one
            // union at its very bottom, and db_is_tree_all_unions still has to answer no.
            node->tr_op = i == 1 ? OP_UNION : op;
            node->tr_b.tb_left = tp;
            node->tr_b.tb_right = leaf;
            tp = node;
        }
        chain.comb()->tree = tp;
        EXPECT_EQ(db_tree_nleaves(tp), static_cast<size_t>(kMembers));
        // A tree of n leaves under binary operators has n - 1 operators, so 250000 leaves make
        // 499999 nodes.
        EXPECT_EQ(db_count_tree_nodes(tp, 0), 2 * kMembers - 1);
        EXPECT_EQ(db_is_tree_all_unions(tp), op == OP_UNION);
        const union tree *last = db_find_named_leaf(tp, ("m" + std::to_string(kMembers - 1)).c_str());
        ASSERT_NE(last, nullptr);
        EXPECT_NE(last->tr_l.tl_mat, nullptr);
        db_ck_tree(tp);

        // The copy is freed while the original is still in use below, so the two must not share
        // nodes, names or matrices.
        union tree *copy = db_dup_subtree(tp);
        EXPECT_EQ(db_tree_nleaves(copy), static_cast<size_t>(kMembers));
        db_free_tree(copy);

        const Bytes body = chain.export_body();
        mat_t move;
        MAT_IDN(move);
        MAT_DELTAS(move, 1, 2, 3);
        // The matrix given to the importer must reach the far end of the chain: m0 was stored
        // without one and comes back with the x shift of 1 in element 3.
        Imported in(body, {}, move);
        ASSERT_EQ(in.ret(), 0) << in.log();
        EXPECT_EQ(db_tree_nleaves(in.comb()->tree), static_cast<size_t>(kMembers));
        const union tree *first = db_find_named_leaf(in.comb()->tree, "m0");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->tr_l.tl_mat, nullptr);
        EXPECT_EQ(first->tr_l.tl_mat[3], 1);
        // Written again, the tree read back gives the same body as long as no matrix moved it.
        Imported same(body);
        CombObject again;
        // A duplicate is taken because each of the two objects releases its own tree. The unions
        // now have a balanced shape and still give the same bytes, since what is stored is the
        // order of the leaves.
        again.comb()->tree = db_dup_subtree(same.comb()->tree);
        EXPECT_EQ(again.export_body(), body);
    }
}

// Each leaf takes 13 bytes: ten characters, the terminating zero and a two-byte index. Twenty of
// them make 260 bytes, or 0x0104, which appears in the header as the size of the leaf table.
TEST(CombBody, ManyLongNamesUseTwoByteIntegers) {
    std::string tree = "l member0000";
    // Wraps the tree so far as the left operand each time, so the leaves end up in the order of
    // their numbers.
    for (int i = 1; i < 20; i++) {
        char name[16];
        snprintf(name, sizeof(name), "member%04d", i);
        tree = "u {" + tree + "} {l " + name + "}";
    }
    CombObject obj(tree.c_str());
    const Bytes body = obj.export_body();
    // Must hold before the header is cut out, since the iterators below reach 11 bytes into the
    // body.
    ASSERT_GE(body.size(), 11u);
    const Bytes header(body.begin(), body.begin() + 11);
    EXPECT_EQ(header, (Bytes{0x01, 0x00, 0x00, 0x00, 0x14, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01}));
    // The header is one width byte and five two-byte integers, 11 bytes; the 20 leaves fill the
    // rest.
    EXPECT_EQ(body.size(), 11u + 260u);
    EXPECT_EQ(body[11 + 10], 0x00);  // end of the first name
    EXPECT_EQ(body[11 + 11], 0xff);  // two-byte "no matrix" index
    EXPECT_EQ(body[11 + 12], 0xff);

    Imported in(body);
    ASSERT_EQ(in.ret(), 0) << in.log();
    // The count shows that no leaf was lost, and the search that the names at the end of the table
    // were cut at the right places.
    EXPECT_EQ(db_tree_nleaves(in.comb()->tree), 20u);
    EXPECT_NE(db_find_named_leaf(in.comb()->tree, "member0019"), nullptr);
}

TEST(CombBody, MatricesAreIndexedInLeafOrder) {
    // B moves 5 along x and C 6 along y, so a mix-up of the two matrices shows in which element is
    // set.
    CombObject obj(
        "u {u {l A} {l B {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}} {l C {1 0 0 0 0 1 0 6 0 0 1 0 0 0 0 "
        "1}}");
    // A stored identity counts as no matrix.
    obj.comb()->tree->tr_b.tb_left->tr_b.tb_left->tr_l.tl_mat = zn_mat_dup(zn_mat_identity);
    const Bytes body = obj.export_body();
    // Six header bytes, two matrices of 16 doubles with 8 bytes each, and three leaves of 3 bytes:
    // 6 + 256 + 9 = 271.
    ASSERT_EQ(body.size(), 6u + 2 * 128 + 9);
    EXPECT_EQ(body[1], 2);  // two matrices
    // The leaf table starts behind the header and the matrices. B and C get the indexes 0 and 1 in
    // the order they are met, and A gets the "no matrix" index although it carries an identity.
    const Bytes leaves(body.begin() + 6 + 256, body.end());
    EXPECT_EQ(leaves, (Bytes{'A', 0, 0xff, 'B', 0, 0x00, 'C', 0, 0x01}));
    // First matrix, element 3 (5.0) as a big-endian double.
    const Bytes five(body.begin() + 6 + 3 * 8, body.begin() + 6 + 4 * 8);
    EXPECT_EQ(five, (Bytes{0x40, 0x14, 0, 0, 0, 0, 0, 0}));

    Imported in(body);
    ASSERT_EQ(in.ret(), 0) << in.log();
    const union tree *root = in.comb()->tree;
    // The identity given to A was not stored, so the leaf returns with a null matrix and not with
    // an identity.
    EXPECT_EQ(root->tr_b.tb_left->tr_b.tb_left->tr_l.tl_mat, nullptr);
    ASSERT_NE(root->tr_b.tb_left->tr_b.tb_right->tr_l.tl_mat, nullptr);
    EXPECT_EQ(root->tr_b.tb_left->tr_b.tb_right->tr_l.tl_mat[3], 5.0);
    ASSERT_NE(root->tr_b.tb_right->tr_l.tl_mat, nullptr);
    EXPECT_EQ(root->tr_b.tb_right->tr_l.tl_mat[7], 6.0);
}

// Each body breaks one rule of the format, and the message shows which check caught it. Lengths
// are compared with the bytes that are there before they are used, and a table must be used up
// exactly: both a leaf too few and a byte too many are errors.
TEST(CombBody, BrokenBodiesAreRefused) {
    struct Case {
        const char *name;
        Bytes body;
        const char *message;
    } cases[] = {
        {"no bytes", {}, "empty body"},
        {"width code past 3", {0x04, 0, 0, 0, 0, 0}, "unknown width code 4"},
        {"header cut short", {0x01, 0, 0}, "ends inside its header"},
        {"matrix table past the body",
         {0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 'A', 0, 0x00},
         "matrix table"},
        {"leaf table past the body",
         {0x00, 0x00, 0x01, 0x09, 0x00, 0x01, 'A', 0, 0xff},
         "leaf table of 9 bytes"},
        {"expression past the body",
         {0x00, 0x00, 0x01, 0x03, 0x05, 0x01, 'A', 0, 0xff, 0x01},
         "expression of 5"},
        {"more leaves than the table holds",
         {0x00, 0x00, 0xff, 0x03, 0x00, 0x01, 'A', 0, 0xff},
         "cannot fit"},
        {"name without its end",
         {0x00, 0x00, 0x01, 0x02, 0x00, 0x01, 'A', 'B'},
         "leaf name without end"},
        {"index cut short",
         {0x00, 0x00, 0x01, 0x02, 0x01, 0x01, 'A', 0, 0x01},
         "inside a matrix index"},
        {"index past the matrices",
         {0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 'A', 0, 0x00},
         "past the 0 stored"},
        {"negative index other than -1",
         {0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 'A', 0, 0xfe},
         "bad matrix index -2"},
        {"leaf table longer than its leaves",
         {0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 'A', 0, 0xff, 0x00},
         "leaf table not used exactly"},
        {"operator without operands",
         {0x00, 0x00, 0x01, 0x03, 0x02, 0x01, 'A', 0, 0xff, 0x01, 0x02},
         "lacks operands"},
        {"not without operand", {0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x06}, "lacks an operand"},
        {"unknown token",
         {0x00, 0x00, 0x01, 0x03, 0x02, 0x01, 'A', 0, 0xff, 0x01, 0x07},
         "rt_comb_import5() unknown RPN expression token=7, import aborted\n"},
        {"two nodes left",
         {0x00, 0x00, 0x02, 0x06, 0x02, 0x01, 'A', 0, 0xff, 'B', 0, 0xff, 0x01, 0x01},
         "leaves 2 nodes"},
        {"leaf unused by the expression",
         {0x00, 0x00, 0x02, 0x06, 0x01, 0x01, 'A', 0, 0xff, 'B', 0, 0xff, 0x01},
         "leaf table not used exactly"},
        {"expression uses too many leaves",
         {0x00, 0x00, 0x01, 0x03, 0x03, 0x01, 'A', 0, 0xff, 0x01, 0x01, 0x02},
         "more than the 1 stored leaves"},
        {"stack deeper than allowed",
         {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x1f, 0x41, 0x01},
         "Combination needs stack depth 8001, only have 8000, aborted\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Imported in(c.body);
        EXPECT_EQ(in.ret(), -1);
        // Looks for a part of the message, since the log may hold more than the words that
        // identify the check.
        EXPECT_NE(in.log().find(c.message), std::string::npos) << in.log();
        // comb() is read after every refusal, so the importer has to set up the combination record
        // even for an empty body. Its tree must stay null, with nothing half built left in it.
        EXPECT_EQ(in.comb()->tree, nullptr);
    }
}

// The header claims a depth of 1, so the check of the declared depth passes. The limit must
// therefore also be kept while the expression is run.
TEST(CombBody, ExpressionLongerThanTheStackIsRefused) {
    // 8001 leaves pushed and never joined: the stack would need 8001 entries.
    const size_t n = 8001;
    Bytes body = {0x01, 0x00, 0x00};
    // A leaf here is one character, its terminating zero and a two-byte index, 4 bytes. That gives
    // 32004 bytes for the table, which still fits a two-byte integer.
    const size_t leaf_bytes = n * 4;
    body.insert(body.end(), {0x1f, 0x41});  // n_leaves
    // The size is written high byte first, like the other integers of the header.
    body.insert(body.end(),
                {static_cast<uint8_t>(leaf_bytes >> 8), static_cast<uint8_t>(leaf_bytes & 0xff)});
    body.insert(body.end(), {0x1f, 0x41});  // expr_len
    body.insert(body.end(), {0x00, 0x01});  // max_depth
    for (size_t i = 0; i < n; i++) body.insert(body.end(), {'a', 0, 0xff, 0xff});
    // One leaf token for each leaf and no operator, so the stack grows with each step and never
    // shrinks.
    body.insert(body.end(), n, 0x01);
    Imported in(body);
    EXPECT_EQ(in.ret(), -1);
    EXPECT_NE(in.log().find("more than 8000 stack entries"), std::string::npos) << in.log();
}

/* Region data in the attributes ----------------------------------------------------------- */

TEST(CombBody, RegionDataIsWrittenToAttributes) {
    // Exporting brings the attributes into line with the fields of the combination: the fields
    // win, stale values are replaced or removed, and unrelated attributes stay.
    struct Case {
        const char *name;
        int region;
        int fastgen;
        int64_t region_id;
        const char *shader;
        const char *region_attr;     // expected value of "region", or null for none
        const char *region_id_attr;  // expected "region_id", or null for none
    } cases[] = {
        {"plate region", 1, 1, 4, "", "P", "4"},
        {"volume region", 1, 2, 4, "", "V", "4"},
        {"ordinary region", 1, 0, 4, "plastic", "R", "4"},
        {"region without id", 1, 0, 0, "", "R", nullptr},
        {"not a region", 0, 0, 0, "", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CombObject obj("l a");
        // Old values are planted on purpose. A plate must turn "R" into "P", a plain combination
        // must lose both names, and a region with id 0 must lose the "9" and not keep it.
        obj.add_attr("region", "R");
        obj.add_attr("region_id", "9");
        obj.add_attr("note", "kept");
        obj.comb()->region_flag = static_cast<char>(c.region);
        obj.comb()->is_fastgen = static_cast<char>(c.fastgen);
        obj.comb()->region_id = c.region_id;
        zu_vls_strcpy(&obj.comb()->shader, c.shader);
        // The body is not looked at; the call is made for what it does to the attributes.
        obj.export_body();
        if (c.region_attr) {
            EXPECT_STREQ(obj.attr("region"), c.region_attr);
        } else {
            EXPECT_EQ(obj.attr("region"), nullptr);
        }
        if (c.region_id_attr) {
            EXPECT_STREQ(obj.attr("region_id"), c.region_id_attr);
        } else {
            EXPECT_EQ(obj.attr("region_id"), nullptr);
        }
        // A shader is stored under two names with the same value, and an empty one leaves no
        // "shader" attribute.
        if (*c.shader) {
            EXPECT_STREQ(obj.attr("shader"), c.shader);
            EXPECT_STREQ(obj.attr("oshader"), c.shader);
        } else {
            EXPECT_EQ(obj.attr("shader"), nullptr);
        }
        // The export must not clear the whole set while it removes its own names.
        EXPECT_STREQ(obj.attr("note"), "kept");
    }
}

TEST(CombBody, RegionDataIsReadFromAttributes) {
    // The body holds a single leaf and nothing about regions, so what differs between the records
    // below comes from the attributes.
    const Bytes body = {0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 'a', 0, 0xff};

    Imported region(body, {{"region", "R"},
                           {"material_name", "steel"},
                           {"region_id", "5"},
                           {"los", "40"},
                           {"inherit", "1"},
                           {"color", "1/2/3"},
                           {"shader", "plastic"}});
    ASSERT_EQ(region.ret(), 0);
    EXPECT_EQ(region.comb()->region_flag, 1);
    EXPECT_EQ(region.comb()->is_fastgen, 0);
    EXPECT_STREQ(zu_vls_cstr(&region.comb()->material), "steel");
    EXPECT_EQ(region.comb()->region_id, 5);
    EXPECT_EQ(region.comb()->los, 40);
    EXPECT_EQ(region.comb()->inherit, 1);
    EXPECT_EQ(region.comb()->rgb_set, 1);
    EXPECT_EQ(region.comb()->rgb[2], 3);
    EXPECT_STREQ(zu_vls_cstr(&region.comb()->shader), "plastic");

    // Without a "region" attribute the material name and the region id are ignored even though
    // they are present, while the shader is still taken.
    Imported plain(body, {{"material_name", "steel"}, {"region_id", "5"}, {"shader", "plastic"}});
    ASSERT_EQ(plain.ret(), 0);
    EXPECT_EQ(plain.comb()->region_flag, 0);
    EXPECT_STREQ(zu_vls_cstr(&plain.comb()->material), "");
    EXPECT_EQ(plain.comb()->region_id, 0);
    EXPECT_STREQ(zu_vls_cstr(&plain.comb()->shader), "plastic");

    // The letter in "region" sets the mode as well: "P" gives 1, the same pairing that the export
    // uses.
    Imported plate(body, {{"region", "P"}});
    EXPECT_EQ(plate.comb()->is_fastgen, 1);

    // Unreadable values do not fail the import. An unknown letter still makes a region, just
    // without a mode, and an unreadable colour leaves the colour unset; each is reported in the
    // log.
    Imported odd(body, {{"region", "Q"}, {"color", "red"}});
    ASSERT_EQ(odd.ret(), 0);
    EXPECT_EQ(odd.comb()->region_flag, 1);
    EXPECT_EQ(odd.comb()->is_fastgen, 0);
    EXPECT_EQ(odd.comb()->rgb_set, 0);
    EXPECT_NE(odd.log().find("unable to parse 'region' attribute 'Q'\n"), std::string::npos);
    EXPECT_NE(odd.log().find("unable to parse 'rgb' attribute 'red'\n"), std::string::npos);
}

// The colour can stand under two attribute names, "color" and "rgb". If a write updated one and
// left the other, a later read could bring the old colour back.
TEST(CombBody, NewColourSurvivesRewrite) {
    const Bytes body = {0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 'a', 0, 0xff};
    Imported first(body, {{"color", "1/2/3"}});
    ASSERT_EQ(first.ret(), 0);
    ASSERT_EQ(first.comb()->rgb_set, 1);

    // Recolour and write: both colour names carry the new value.
    first.comb()->rgb[0] = 4;
    first.comb()->rgb[1] = 5;
    first.comb()->rgb[2] = 6;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_comb_export5(&ext, first.ip(), 1.0, nullptr), 0);
    // Brings the attribute names to their standard form before the colour is looked up under
    // "color" below.
    db5_standardize_avs(&first.ip()->idb_attrs);
    // Copied before the external buffer is released, because the second import needs the bytes.
    Bytes rewritten(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    Imported second(rewritten, {{"color", zu_avs_get(&first.ip()->idb_attrs, "color")}});
    ASSERT_EQ(second.ret(), 0);
    EXPECT_EQ(second.comb()->rgb_set, 1);
    EXPECT_EQ(second.comb()->rgb[0], 4);
    EXPECT_EQ(second.comb()->rgb[2], 6);

    // Written again without a colour: neither name is left behind.
    first.comb()->rgb_set = 0;
    // A cleared rgb_set must remove the old attributes and not merely skip writing new ones;
    // otherwise the next import would set the colour again.
    ASSERT_EQ(rt_comb_export5(&ext, first.ip(), 1.0, nullptr), 0);
    zu_free_external(&ext);
    EXPECT_EQ(zu_avs_get(&first.ip()->idb_attrs, "color"), nullptr);
    EXPECT_EQ(zu_avs_get(&first.ip()->idb_attrs, "rgb"), nullptr);
}

/* The matrix slot ------------------------------------------------------------------------- */

TEST(CombMat, AppliesMatricesToMembers) {
    // The two are inverse shifts of 5 along x, so applying back to a member that already has +5
    // cancels its matrix.
    mat_t shift, back;
    MAT_IDN(shift);
    shift[3] = 5.0;
    MAT_IDN(back);
    back[3] = -5.0;
    CombObject obj("u {l a} {l b {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}");
    // Input and output are the same record, so the tree is changed in place. Member a had no
    // matrix and takes over the -5 as it is.
    EXPECT_EQ(rt_comb_mat(obj.ip(), back, obj.ip()), 0);
    // This pointer is used again after the next call, which works because the nodes are kept and
    // just their matrices change.
    const union tree *root = obj.comb()->tree;
    ASSERT_NE(root->tr_b.tb_left->tr_l.tl_mat, nullptr);
    EXPECT_EQ(root->tr_b.tb_left->tr_l.tl_mat[3], -5.0);
    EXPECT_EQ(root->tr_b.tb_right->tr_l.tl_mat, nullptr);  // the product is the identity

    // An identity matrix leaves everything as it was, and a null output is accepted with it.
    EXPECT_EQ(rt_comb_mat(obj.ip(), zn_mat_identity, nullptr), 0);
    EXPECT_EQ(root->tr_b.tb_left->tr_l.tl_mat[3], -5.0);

    CombObject other("l a");
    LogCapture log;
    // Output into another record is refused with 1 and a message, so a caller who wants a moved
    // copy has to duplicate the combination first.
    EXPECT_EQ(rt_comb_mat(obj.ip(), shift, other.ip()), 1);
    EXPECT_NE(log.text().find("input comb must be the same as the output comb"), std::string::npos);

    // The importer applies a given matrix to every member.
    Imported moved(Bytes{0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 'a', 0, 0xff}, {}, shift);
    ASSERT_NE(moved.comb()->tree->tr_l.tl_mat, nullptr);
    EXPECT_EQ(moved.comb()->tree->tr_l.tl_mat[3], 5.0);
}

/* Text slots ------------------------------------------------------------------------------ */

std::string get_text(CombObject &obj, const char *key, int *ret = nullptr) {
    struct zu_vls v = ZU_VLS_EMPTY;
    const int r = rt_comb_get(&v, obj.ip(), key);
    // The result is optional, since a test that reads the whole record compares the text alone.
    if (ret) *ret = r;
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

// Fills the fields that the text tests show. The values are repeated in the expected strings of
// the get, adjust and describe tests, so a change here means changing those too. The mode and the
// temperature are left at their defaults.
void make_full_region(CombObject &obj) {
    rt_comb_internal *c = obj.comb();
    c->region_flag = 1;
    c->region_id = 5;
    c->aircode = 1;
    c->los = 50;
    c->DUVOmater = 7;
    c->rgb_set = 1;
    c->rgb[0] = 1;
    c->rgb[1] = 2;
    c->rgb[2] = 3;
    c->inherit = 1;
    zu_vls_strcpy(&c->shader, "plastic {sh 4}");
    zu_vls_strcpy(&c->material, "steel");
}

// With a null key the whole record is written and what is unset is left out: a plain combination
// shows neither id nor colour nor inherit. The tree is always there, as empty braces when there is
// none.
TEST(CombText, GetsTheWholeRecord) {
    CombObject plain("l a");
    EXPECT_EQ(get_text(plain, nullptr), "comb region no tree {l a}");
    CombObject empty;
    EXPECT_EQ(get_text(empty, nullptr), "comb region no tree {}");
    CombObject full("- {l a} {l b}");
    make_full_region(full);
    EXPECT_EQ(get_text(full, nullptr),
              "comb region yes id 5 air 1 los 50 DUVOmater 7 rgb {1 2 3} shader {plastic {sh 4}} "
              "material {steel} "
              "inherit yes tree {- {l a} {l b}}");
}

// Asking for one key behaves differently from the whole record: an unset value is answered with
// "no" or "invalid" and not left out. Keys match in any letter case, and an unknown key or an id
// asked of a non-region returns 1.
TEST(CombText, GetsOneKey) {
    struct Case {
        const char *key;
        bool region;
        const char *out;
        int ret;
    } cases[] = {
        {"region", true, "yes", 0},
        {"ID", true, "5", 0},
        {"air", true, "1", 0},
        {"los", true, "50", 0},
        {"duvomater", true, "7", 0},
        {"rgb", true, "1 2 3", 0},
        {"shader", true, "plastic {sh 4}", 0},
        {"material", true, "steel", 0},
        {"inherit", true, "yes", 0},
        {"tree", true, "l a", 0},
        {"region", false, "no", 0},
        {"id", false, "item not valid for non-region", 1},
        {"rgb", false, "invalid", 0},
        {"inherit", false, "no", 0},
        {"bogus", true, "no such attribute", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.region ? " of a region" : " of a plain combination"));
        CombObject obj("l a");
        if (c.region) make_full_region(obj);
        // Starts at a value that no case expects, so a result that was never set cannot pass.
        int ret = -1;
        EXPECT_EQ(get_text(obj, c.key, &ret), c.out);
        EXPECT_EQ(ret, c.ret);
    }
}

// Pairs are applied from left to right, so "region yes" has to come before "id 5"; on a
// combination that is not yet a region the id is refused.
TEST(CombText, AdjustsPairsInOrder) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int ret;
        const char *message;
        // Compared after failures as well, which shows that a refused value leaves the record as
        // it was; a bad tree, for instance, must not cost the old one.
        const char *after;  // the whole record afterwards
    } cases[] = {
        {"region then id",
         {"region", "yes", "id", "5"},
         0,
         "",
         "comb region yes id 5 air 0 los 0 DUVOmater 0 tree {l a}"},
        {"id of a plain combination",
         {"id", "5"},
         1,
         "adjusting attribute id is not valid for a non-region combination.",
         "comb region no tree {l a}"},
        {"temp of a plain combination",
         {"temp", "300"},
         1,
         "adjusting attribute temp is not valid for a non-region combination.",
         "comb region no tree {l a}"},
        {"colour", {"rgb", "1 2 3"}, 0, "", "comb region no rgb {1 2 3} tree {l a}"},
        {"colour alias", {"Color", "4 5 6"}, 0, "", "comb region no rgb {4 5 6} tree {l a}"},
        {"colour of two numbers",
         {"rgb", "1 2"},
         1,
         "adjust 1 2: not valid rgb 3-tuple\n",
         "comb region no tree {l a}"},
        {"texts are trimmed",
         {"shader", " plastic ", "material", "steel"},
         0,
         "",
         "comb region no shader {plastic} material {steel} tree {l a}"},
        {"new tree", {"tree", "- {l a} {l b}"}, 0, "", "comb region no tree {- {l a} {l b}}"},
        {"no tree", {"tree", "none"}, 0, "", "comb region no tree {}"},
        {"bad tree",
         {"tree", "u {l a}"},
         1,
         "db_tree_parse: binary operator u has insufficient operands in u {l a}\ndb adjust tree: "
         "bad tree 'u {l a}'\n",
         "comb region no tree {l a}"},
        {"unknown key",
         {"bogus", "1"},
         1,
         "db adjust bogus : no such attribute",
         "comb region no tree {l a}"},
        {"inherit", {"INHERIT", "yes"}, 0, "", "comb region no inherit yes tree {l a}"},
        {"odd argument left over",
         {"inherit", "yes", "region"},
         0,
         "",
         "comb region no inherit yes tree {l a}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CombObject obj("l a");
        struct zu_vls msg = ZU_VLS_EMPTY;
        // Copied because the call takes a pointer to non-const elements, which the const case
        // cannot give.
        std::vector<const char *> args = c.args;
        EXPECT_EQ(rt_comb_adjust(&msg, obj.ip(), static_cast<int>(args.size()), args.data()),
                  c.ret);
        EXPECT_STREQ(zu_vls_cstr(&msg), c.message);
        zu_vls_free(&msg);
        EXPECT_EQ(get_text(obj, nullptr), c.after);
    }
}

// Adjusting also rewrites the attributes: no test code adds any here, yet the region, its id and
// the shader are there afterwards, and the values cleared with "none" have no attribute.
TEST(CombText, AdjustClearsAndSyncsAttributes) {
    CombObject obj("l a");
    make_full_region(obj);
    struct zu_vls msg = ZU_VLS_EMPTY;
    const char *args[] = {"rgb", "none", "material", "none", "temp", "300.5", "los", "none"};
    // Four pairs make the 8 arguments. "none" clears the colour and the material and sets los to
    // 0.
    EXPECT_EQ(rt_comb_adjust(&msg, obj.ip(), 8, args), 0);
    zu_vls_free(&msg);
    EXPECT_EQ(obj.comb()->rgb_set, 0);
    EXPECT_STREQ(zu_vls_cstr(&obj.comb()->material), "");
    // Read from the field because the temperature does not appear in the text of the record.
    EXPECT_FLOAT_EQ(obj.comb()->temperature, 300.5f);
    EXPECT_EQ(obj.comb()->los, 0);
    EXPECT_STREQ(obj.attr("region"), "R");
    EXPECT_STREQ(obj.attr("region_id"), "5");
    EXPECT_STREQ(obj.attr("shader"), "plastic {sh 4}");
    EXPECT_EQ(obj.attr("color"), nullptr);
    EXPECT_EQ(obj.attr("material_name"), nullptr);
}

TEST(CombText, FormListsTheKeys) {
    struct zu_vls v = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_comb_form(&v, &OBJ[ID_COMBINATION]), 0);
    // The placeholders are literal text and are not filled in. The keys stand in the same order in
    // which the whole record is written.
    EXPECT_STREQ(zu_vls_cstr(&v),
                 "region {%s} id {%d} air {%d} los {%d} DUVOmater {%d} rgb {%d %d %d} shader {%s} "
                 "material {%s} "
                 "inherit {%s} tree {%s}");
    zu_vls_free(&v);
}

TEST(CombDescribe, DescribesRegionDataAndTree) {
    // The same region is described in both modes, so the two long texts differ in the mode's name
    // alone. The record with no region data shows that the shader, colour and inherit lines are
    // left out when unset.
    struct Case {
        const char *name;
        bool full;
        int fastgen;
        const char *tree;
        const char *out;
    } cases[] = {
        {"plain combination", false, 0, "u {l a} {l b}", "--\n (a) u (b) "},
        {"empty tree", false, 0, nullptr, "--\n(empty tree)\n"},
        {"plate region", true, 1, "l a",
         "REGION id=5 (air=1, los=50, DUVOmater=7) (FASTGEN plate mode) --\nShader 'plastic {sh "
         "4}'\nColor 1 2 3\n"
         "(These material properties override all lower ones in the tree)\na"},
        {"volume region", true, 2, "l a",
         "REGION id=5 (air=1, los=50, DUVOmater=7) (FASTGEN volume mode) --\nShader 'plastic {sh "
         "4}'\nColor 1 2 "
         "3\n(These material properties override all lower ones in the tree)\na"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CombObject obj(c.tree);
        if (c.full) make_full_region(obj);
        // Set after make_full_region, which does not touch the mode.
        obj.comb()->is_fastgen = static_cast<char>(c.fastgen);
        struct zu_vls v = ZU_VLS_EMPTY;
        EXPECT_EQ(rt_comb_describe(&v, obj.ip(), 0, 1.0), 0);
        EXPECT_STREQ(zu_vls_cstr(&v), c.out);
        zu_vls_free(&v);
    }
}

TEST(CombDescribe, VerboseListsOneMemberALine) {
    CombObject obj("u {- {l a} {l b}} {l c}");
    struct zu_vls v = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_comb_describe(&v, obj.ip(), 1, 1.0), 0);
    // The tree is flattened to one member a line, each with the operator that joins it. The first
    // member has none and is shown with "u".
    EXPECT_STREQ(zu_vls_cstr(&v), "--\n   u a\n   - b\n   u c\n");
    zu_vls_free(&v);
}

// The combination's own colour comes first, then the colour table by region id; when neither gives
// one, the result is 0.
TEST(CombColor, RecordColourThenColourTable) {
    CombObject obj("l a");
    unsigned char rgb[3] = {0, 0, 0};
    // A null combination and a null database both mean "no colour" here and return 0.
    EXPECT_EQ(rt_comb_get_color(nullptr, rgb, nullptr), 0);
    EXPECT_EQ(rt_comb_get_color(nullptr, rgb, obj.comb()), 0);

    struct db_i *dbip = db_open_inmem();
    db_mater_add(dbip, 1, 10, 20, 30, 40, 0);
    obj.comb()->region_id = 5;
    EXPECT_EQ(rt_comb_get_color(dbip, rgb, obj.comb()), 1);
    EXPECT_EQ(rgb[0], 20);
    EXPECT_EQ(rgb[2], 40);
    // Outside the range 1..10 of the table, so the lookup finds nothing.
    obj.comb()->region_id = 50;
    EXPECT_EQ(rt_comb_get_color(dbip, rgb, obj.comb()), 0);

    // The region id is still 50, which the table does not cover, so a result of 1 can come from
    // the record's own colour alone.
    obj.comb()->rgb_set = 1;
    obj.comb()->rgb[0] = 7;
    EXPECT_EQ(rt_comb_get_color(dbip, rgb, obj.comb()), 1);
    EXPECT_EQ(rgb[0], 7);
    db_close(dbip);
}

/* Renaming members ------------------------------------------------------------------------ */

class CombRename : public testing::Test {
  protected:
    void SetUp() override {
        // Done before the first ASSERT, because TearDown runs and frees this table even when SetUp
        // stops early.
        zu_ptbl_init(&stack_, 8, "test stack");
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
        struct zu_vls msg = ZU_VLS_EMPTY;
        // Member a appears twice, in different branches, so a rename that stops at the first match
        // is caught.
        static_cast<rt_comb_internal *>(ip.idb_ptr)->tree =
            db_tree_parse(&msg, "- {u {l a} {l b}} {l a}");
        zu_vls_free(&msg);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        // Turns the combination into its stored form under the name "c". The record can be freed
        // right after, because the write below uses the stored form.
        ASSERT_EQ(rt_db_cvt_to_ext5(&ext, "c", &ip, dbip_, 1, 1.0), 0);
        rt_db_free_internal(&ip);
        // Stored with the combination flag, which db_comb_mvall depends on, as the last test shows
        // by clearing it.
        ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM), &ext, "c",
                                      RT_DIR_COMB, ID_COMBINATION),
                  0);
        zu_free_external(&ext);
        dp_ = db_lookup(dbip_, "c", 0);
        ASSERT_NE(dp_, nullptr);
    }
    void TearDown() override {
        zu_ptbl_free(&stack_);
        db_close(dbip_);
    }
    // Reads the object from the database again on each call, so the tests see what the rename
    // wrote and not a tree still held in memory.
    std::string stored_tree() {
        rt_db_internal ip;
        EXPECT_GE(rt_db_get_internal(&ip, dp_, dbip_, nullptr), 0);
        struct zu_vls v = ZU_VLS_EMPTY;
        db_tree_list(&v, static_cast<rt_comb_internal *>(ip.idb_ptr)->tree);
        std::string s = zu_vls_cstr(&v);
        zu_vls_free(&v);
        rt_db_free_internal(&ip);
        return s;
    }

    struct db_i *dbip_ = nullptr;
    struct directory *dp_ = nullptr;
    // Work space that the caller hands to db_comb_mvall; it is initialised once for each test and
    // can serve several calls.
    zu_ptbl stack_;
};

TEST_F(CombRename, RenamesEveryReference) {
    EXPECT_EQ(db_comb_mvall(dp_, dbip_, "a", "z", &stack_), 1);
    EXPECT_EQ(stored_tree(), "- {u {l z} {l b}} {l z}");
}

TEST_F(CombRename, UnreferencedNameChangesNothing) {
    // A name that is not in the tree is not an error: the result is 1, as for a rename, so the
    // result does not tell whether anything changed.
    EXPECT_EQ(db_comb_mvall(dp_, dbip_, "q", "z", &stack_), 1);
    EXPECT_EQ(stored_tree(), "- {u {l a} {l b}} {l a}");
    // With the flag cleared the entry no longer counts as a combination, and the call returns 0
    // even though a is still a member.
    dp_->d_flags &= ~RT_DIR_COMB;
    EXPECT_EQ(db_comb_mvall(dp_, dbip_, "a", "z", &stack_), 0);
}

}  // namespace
