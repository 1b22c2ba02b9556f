// Combinations as v4 member lists: reading, writing, the duvo tree and the form checks.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/shader.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "v4_fixture.h"

namespace {

// Checks the path between a combination's boolean tree in memory and its list of 128-byte records,
// in both directions. Trees are put together from leaf and node, handed to a CombRecord for
// export, and compared as text through infix; bytes go the other way through Imported, which runs
// the import and keeps its result. A successful export takes the tree out of the record while a
// refused one leaves it, so the tests look at the record's tree after the call. The last groups
// cover the checks on tree form, the array joiners, the printed description and a rewrite inside a
// database file.
union tree *leaf(const char *name) {
    // Zero-filled memory leaves tl_mat null, which is how a leaf without a matrix looks; the round
    // trip expects it null again.
    union tree *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_DB_LEAF;
    // The leaf holds its own copy of the name, so the caller's text need not outlive the call.
    tp->tr_l.tl_name = zu_strdupm(name, "tl_name");
    return tp;
}

// The new node takes over both operands, so a subtree may hang under one parent and is released
// with the root. OP_NOT uses the left operand and passes null for the right.
union tree *node(int op, union tree *l, union tree *r) {
    union tree *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

// Fully parenthesised text of a tree, for comparing shapes.
std::string infix(const union tree *tp) {
    // Lets a combination without members be compared as text like any other tree.
    if (!tp) return "null";
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            return tp->tr_l.tl_name;
        case OP_UNION:
            return "(" + infix(tp->tr_b.tb_left) + " u " + infix(tp->tr_b.tb_right) + ")";
        case OP_INTERSECT:
            return "(" + infix(tp->tr_b.tb_left) + " + " + infix(tp->tr_b.tb_right) + ")";
        case OP_SUBTRACT:
            return "(" + infix(tp->tr_b.tb_left) + " - " + infix(tp->tr_b.tb_right) + ")";
        // The complement has one operand, kept on the left.
        case OP_NOT:
            return "!" + infix(tp->tr_b.tb_left);
        default:
            return "?";
    }
}

// An object record holding a new combination with the given tree.
struct CombRecord {
    struct rt_db_internal intern;
    struct rt_comb_internal *comb;
    // The tree passes to the record, which the destructor hands to rt_db_free_internal, so a test
    // must not free the tree as well.
    explicit CombRecord(union tree *tree = nullptr) {
        RT_DB_INTERNAL_INIT(&intern);
        comb = (struct rt_comb_internal *)zu_malloc(sizeof(*comb), "rt_comb_internal");
        // The memory from zu_malloc has no defined contents, so the starting values go in before
        // the tree is stored.
        rt_comb_internal_init(comb);
        comb->tree = tree;
        intern.idb_major_type = 1;
        intern.idb_type = ID_COMBINATION;
        intern.idb_functab = &OBJ[ID_COMBINATION];
        intern.idb_ptr = comb;
    }
    ~CombRecord() { rt_db_free_internal(&intern); }
};

// Reads v4 records as a combination; the result and the record (freed by the caller's scope).
struct Imported {
    int ret;
    struct rt_db_internal intern;
    // mat is the placement applied to the members, null for none. No database is passed, which is
    // why the tests expect src_dbip to be null.
    Imported(const Bytes &bytes, const fastf_t *mat = nullptr) {
        zu_external ext;
        make_external(&ext, bytes);
        RT_DB_INTERNAL_INIT(&intern);
        ret = rt_comb_import4(&intern, &ext, mat, nullptr);
        // The buffer is gone before a test looks at the result, so the names and matrices in the
        // tree have to be the combination's own.
        zu_free_external(&ext);
    }
    // Runs after a refused import too. Copying an Imported would release the same idb_ptr twice,
    // so it is built in place and not copied.
    ~Imported() { rt_db_free_internal(&intern); }
    // To be used once ret is known to be 0; after a refusal there is no combination to look at.
    const struct rt_comb_internal *comb() const {
        return (const struct rt_comb_internal *)intern.idb_ptr;
    }
};

// One member record cut down to what the export tests compare: the relation character ('u', '-' or
// '+') and the name.
struct Member {
    char rel;
    std::string name;
};

// Record 0 is the combination's own, so the walk starts at byte 128. The relation is at byte 1 of
// a member record and the name in the 16 bytes from 18. For 640 bytes it stops at 128, 256, 384
// and 512, giving four members; a partial record at the end is left out.
std::vector<Member> members_of(const zu_external &ext) {
    std::vector<Member> out;
    Bytes b = external_bytes(ext);
    for (size_t off = 128; off + 128 <= b.size(); off += 128)
        out.push_back({(char)b[off + 1], field(b, off + 18, 16)});
    return out;
}

// EXPECT_EQ on two member vectors needs this comparison of elements.
bool operator==(const Member &a, const Member &b) {
    return a.rel == b.rel && a.name == b.name;
}
// gtest finds this by argument type and uses it to print a mismatch as "u A" instead of raw bytes.
void PrintTo(const Member &m, std::ostream *os) {
    *os << m.rel << " " << m.name;
}

// Unions cut the list into groups. Within a group the members join from left to right, then the
// groups join from the left: u A, u B, - C, + D, u E has the groups A, ((B - C) + D) and E, which
// gives ((A u ((B - C) + D)) u E).
TEST(CombV4Import, MemberListsBecomeDuvoTrees) {
    struct Case {
        const char *name;
        std::vector<Member> members;
        const char *tree;
    };
    // The first member has nothing on its left, so its relation drops out: "- A, - B" reads as (A
    // - B), and a single member becomes a bare leaf.
    const Case cases[] = {
        {"no members", {}, "null"},
        {"one member", {{'u', "a"}}, "a"},
        {"intersection and subtraction bind tighter than union",
         {{'u', "A"}, {'u', "B"}, {'-', "C"}, {'+', "D"}, {'u', "E"}},
         "((A u ((B - C) + D)) u E)"},
        {"leading subtraction", {{'-', "A"}, {'-', "B"}}, "(A - B)"},
        {"unions only", {{'u', "a"}, {'u', "b"}, {'u', "c"}}, "((a u b) u c)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = v4_comb("c", ' ');
        for (const Member &m : c.members) b = concat({b, v4_member(m.rel, m.name.c_str())});
        Imported imp(b);
        // Has to stop the test on failure, since the lines below look inside the combination.
        ASSERT_EQ(imp.ret, 0);
        EXPECT_EQ(imp.intern.idb_type, ID_COMBINATION);
        EXPECT_EQ(imp.intern.idb_major_type, 1);
        EXPECT_EQ(imp.intern.idb_functab, &OBJ[ID_COMBINATION]);
        EXPECT_EQ(infix(imp.comb()->tree), c.tree);
        EXPECT_EQ(imp.comb()->src_dbip, nullptr);
    }
}

// The flag byte decides whether the region numbers count. With 'R', 'P' or 'V' the stored 1234,
// -5, 7 and 50 come through; with other flags they read as 0, although the same values are in the
// record. Colour and inherit are read in both cases.
TEST(CombV4Import, RegionDataColourAndInherit) {
    struct Case {
        const char *name;
        char flag;
        int region;
        int fastgen;
        const char *message;
    };
    // An unknown flag is reported but does not fail the import. The message prints it in hex, and
    // 'Q' is 0x51.
    const Case cases[] = {
        {"plain", ' ', 0, 0, nullptr},
        {"zero flag", '\0', 0, 0, nullptr},
        {"region", 'R', 1, 0, nullptr},
        {"plate mode", 'P', 1, 1, nullptr},
        {"volume mode", 'V', 1, 2, nullptr},
        {"illegal flag", 'Q', 0, 0, "WARNING: combination c has illegal c_flag=x51\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = v4_comb("c", c.flag, 1234, -5, 7, 50);
        // Byte 30 marks the colour as set, bytes 31 to 33 hold red, green and blue, and byte 126
        // is the inherit mark.
        b[30] = 1;
        b[31] = 10;
        b[32] = 20;
        b[33] = 30;
        b[126] = 1;
        // Must exist before Imported, whose constructor already runs the import and its logging.
        DbLogCapture log;
        Imported imp(b);
        ASSERT_EQ(imp.ret, 0);
        const struct rt_comb_internal *comb = imp.comb();
        EXPECT_EQ(comb->region_flag, c.region);
        EXPECT_EQ(comb->is_fastgen, c.fastgen);
        EXPECT_EQ(comb->region_id, c.region ? 1234 : 0);
        EXPECT_EQ(comb->aircode, c.region ? -5 : 0);
        EXPECT_EQ(comb->DUVOmater, c.region ? 7 : 0);
        EXPECT_EQ(comb->los, c.region ? 50 : 0);
        EXPECT_TRUE(comb->rgb_set);
        EXPECT_EQ(comb->rgb[0], 10);
        EXPECT_EQ(comb->rgb[2], 30);
        EXPECT_EQ(comb->inherit, 1);
        // The log is compared just for the case with a message; the other cases say nothing about
        // an empty log.
        if (c.message) {
            EXPECT_EQ(log.text(), c.message);
        }
    }
}

// A refusal returns -1 and logs the reason. A bad record behind valid ones refuses the whole
// combination, so no partial tree is accepted.
TEST(CombV4Import, RefusesBuffersThatAreNotCombinations) {
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    };
    // 100 and 0 bytes are both short of one 128-byte record. In the last case the id is printed in
    // decimal, and 83 is the character 'S'.
    const Case cases[] = {
        {"shorter than a record", Bytes(100, 'C'), "too short for a combination record"},
        {"empty", Bytes(), "too short for a combination record"},
        {"not a combination record", v4_rec('S', "s"),
         "rt_comb_import4: Attempt to import a non-combination\n"},
        {"member record of another kind",
         concat({v4_comb("c", ' '), v4_member('u', "a"), v4_rec('S')}),
         "rt_comb_import4(): granule in external buffer is not ID_MEMB, id=83\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        Imported imp(c.bytes);
        EXPECT_EQ(imp.ret, -1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
    }
}

// These oddities are reported or passed over, and the import still returns 0. The unknown relation
// 'x' (0x78) counts as a union, and the 60 bytes at the end are less than a record and add no
// member.
TEST(CombV4Import, OddRelationsPartialRecordsAndMatrices) {
    // The matrices are stored by rows, with the translation in elements 3, 7 and 11. kScaled has a
    // 2 in its rotation part, kMoved is a plain move, and kPersp has 0.5 in the bottom row, which
    // makes it a perspective transform.
    static const float kScaled[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float kMoved[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    static const float kPersp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    Bytes b = concat({v4_comb("c", ' '), v4_member('x', "a"), v4_member('u', "b", kScaled),
                      v4_member('u', "c", kMoved), v4_member('u', "d", kPersp), Bytes(60, 'M')});
    DbLogCapture log;
    Imported imp(b);
    ASSERT_EQ(imp.ret, 0);
    EXPECT_EQ(infix(imp.comb()->tree), "(((a u b) u c) u d)");
    EXPECT_TRUE(log.has("rt_comb_import4() unknown op=x78, assuming UNION\n"));
    EXPECT_TRUE(log.has("ERROR: c/b improper scaling, rotation matrix elements > 1\n"));
    EXPECT_TRUE(log.has("ERROR: c/d has perspective transform\n"));
    // Messages name a member as combination/member, so this shows that the plain move of c drew no
    // complaint.
    EXPECT_FALSE(log.has("c/c"));

    // In (((a u b) u c) u d) the root's left is ((a u b) u c), whose right operand is c.
    const union tree *tc = imp.comb()->tree->tr_b.tb_left->tr_b.tb_right;
    ASSERT_STREQ(tc->tr_l.tl_name, "c");
    ASSERT_NE(tc->tr_l.tl_mat, nullptr);
    EXPECT_EQ(tc->tr_l.tl_mat[3], 10.0);
    EXPECT_EQ(tc->tr_l.tl_mat[11], 30.0);
    // Three steps to the left from the root reach a, whose record was written without a matrix and
    // must not gain one.
    const union tree *ta = imp.comb()->tree->tr_b.tb_left->tr_b.tb_left->tr_b.tb_left;
    EXPECT_EQ(ta->tr_l.tl_mat, nullptr);
}

// Member a has no matrix and takes the placement itself, so element 7 is 100. Member b moves by 5
// in x and is combined with the placement, so it shows both 5 and 100. Both are pure translations,
// so the order of the product makes no difference here.
TEST(CombV4Import, PlacementMatrixApplies) {
    static const float kMoved[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mat_t place;
    MAT_IDN(place);
    place[7] = 100.0;
    Imported imp(concat({v4_comb("c", ' '), v4_member('u', "a"), v4_member('u', "b", kMoved)}),
                 place);
    ASSERT_EQ(imp.ret, 0);
    const union tree *ta = imp.comb()->tree->tr_b.tb_left;
    const union tree *tb = imp.comb()->tree->tr_b.tb_right;
    ASSERT_NE(ta->tr_l.tl_mat, nullptr);
    EXPECT_EQ(ta->tr_l.tl_mat[7], 100.0);
    ASSERT_NE(tb->tr_l.tl_mat, nullptr);
    EXPECT_EQ(tb->tr_l.tl_mat[3], 5.0);
    EXPECT_EQ(tb->tr_l.tl_mat[7], 100.0);
}

// Sixteen characters fill the name field and leave no room for a closing NUL, so the reader must
// stop at the field's width and end the string itself.
TEST(CombV4Import, SixteenCharacterMemberName) {
    Imported imp(concat({v4_comb("c", ' '), v4_member('u', "abcdefghijklmnop")}));
    ASSERT_EQ(imp.ret, 0);
    EXPECT_STREQ(imp.comb()->tree->tr_l.tl_name, "abcdefghijklmnop");
}

// A member list has no brackets, so the subtraction is copied into both sides of the union: (A u
// B) - C becomes (A - C) u (B - C), and C is written twice.
TEST(CombV4Export, SubtractionUnderUnionIsPushedDown) {
    // (A u B) - C
    CombRecord rec(node(OP_SUBTRACT, node(OP_UNION, leaf("A"), leaf("B")), leaf("C")));
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), 0);
    // A successful export uses up the tree, so the record is left without one and the tree cannot
    // be exported again.
    EXPECT_EQ(rec.comb->tree, nullptr);
    std::vector<Member> want = {{'u', "A"}, {'-', "C"}, {'u', "B"}, {'-', "C"}};
    EXPECT_EQ(members_of(ext), want);
    // One record for the combination and four for the members, 640 bytes.
    EXPECT_EQ(ext.ext_nbytes, 5u * 128u);
    Bytes b = external_bytes(ext);
    EXPECT_EQ(b[0], 'C');
    EXPECT_EQ(b[1], ' ');
    zu_free_external(&ext);
}

// Writes a filled record, checks bytes at their fixed places, then reads it back. The same numbers
// are set in every case, and without the region flag they must be written as 0.
TEST(CombV4Export, RecordFieldsRoundTrip) {
    struct Case {
        const char *name;
        int region;
        int fastgen;
        char flag;
    };
    const Case cases[] = {{"not a region", 0, 0, ' '},
                          {"region", 1, 0, 'R'},
                          {"plate mode", 1, 1, 'P'},
                          {"volume mode", 1, 2, 'V'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t m;
        MAT_IDN(m);
        m[3] = 7.0;
        union tree *b = leaf("b");
        // The leaf gets a heap copy, since m lives on the stack and lasts for one pass of the
        // loop.
        b->tr_l.tl_mat = zn_mat_dup(m);
        CombRecord rec(node(OP_INTERSECT, leaf("a"), b));
        rec.comb->region_flag = (char)c.region;
        rec.comb->is_fastgen = (char)c.fastgen;
        rec.comb->region_id = 70000;  // kept as its low 16 bits
        rec.comb->aircode = 2;
        rec.comb->DUVOmater = 3;
        rec.comb->los = 4;
        rec.comb->rgb_set = 1;
        rec.comb->rgb[0] = 9;
        rec.comb->inherit = 1;
        ASSERT_EQ(rt_shader_to_list("plastic sh=4 sp=0.5", &rec.comb->shader), 0);
        // Copied before the export, to be compared with the shader read back at the end.
        std::string shader = zu_vls_cstr(&rec.comb->shader);

        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        ASSERT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), 0);
        Bytes bytes = external_bytes(ext);
        EXPECT_EQ(bytes[1], c.flag);
        int16_t id;
        // Copied out rather than read through a cast pointer, since the bytes need not be aligned
        // for an int16_t. The number is in the machine's own byte order.
        memcpy(&id, &bytes[18], 2);
        // 70000 is 65536 + 4464, so 4464 is stored.
        EXPECT_EQ(id, c.region ? (int16_t)(70000 & 0xffff) : 0);
        EXPECT_EQ(bytes[30], 1);
        // The shader text is split at the first blank: the name goes into 32 bytes at 34, the
        // parameters into 60 bytes at 66. The import joins them again.
        EXPECT_EQ(field(bytes, 34, 32), "plastic");
        EXPECT_EQ(field(bytes, 66, 60), "sh=4 sp=0.5");
        EXPECT_EQ(bytes[126], 1);

        Imported imp(bytes);
        ASSERT_EQ(imp.ret, 0);
        EXPECT_EQ(infix(imp.comb()->tree), "(a + b)");
        EXPECT_EQ(imp.comb()->region_flag, c.region);
        EXPECT_EQ(imp.comb()->is_fastgen, c.fastgen);
        EXPECT_EQ(imp.comb()->los, c.region ? 4 : 0);
        EXPECT_STREQ(zu_vls_cstr(&imp.comb()->shader), shader.c_str());
        ASSERT_NE(imp.comb()->tree->tr_b.tb_right->tr_l.tl_mat, nullptr);
        EXPECT_EQ(imp.comb()->tree->tr_b.tb_right->tr_l.tl_mat[3], 7.0);
        EXPECT_EQ(imp.comb()->tree->tr_b.tb_left->tr_l.tl_mat, nullptr);
        zu_free_external(&ext);
    }
}

// The export keeps the last byte of the 16-byte field for a NUL, so of sixteen characters
// "abcdefghijklmno" is left and the p is lost. Reading does accept a name of sixteen.
TEST(CombV4Export, LongMemberNameIsTruncated) {
    CombRecord rec(leaf("abcdefghijklmnop"));
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), 0);
    Bytes b = external_bytes(ext);
    EXPECT_EQ(field(b, 128 + 18, 16), "abcdefghijklmno");
    // Byte 33 is the last of the name field, which covers bytes 18 to 33.
    EXPECT_EQ(b[128 + 33], 0);
    zu_free_external(&ext);
}

// The texts are exactly as long as their fields, 32 for the name and 60 ("k=" and 58 characters)
// for the parameters, so there is no room for a closing NUL. Unlike a long member name, a long
// shader is refused and not cut.
TEST(CombV4Export, RefusalsKeepTheTree) {
    struct Case {
        const char *name;
        const char *shader;  // key=value form
        const char *message;
    };
    // The cases keep pointers into these strings, so they have to stay alive as long as the table.
    const std::string name32(32, 'n');
    const std::string parms60 = "k=" + std::string(58, 'v');
    const std::string with_parms = "plastic " + parms60;
    const std::string long_with_blank = name32 + " sh=1";
    const Case cases[] = {
        {"32-character shader name", name32.c_str(),
         "ERROR:  Shader name 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn' exceeds v4 database field, "
         "aborting.\n"},
        {"32-character name before parameters", long_with_blank.c_str(),
         "exceeds v4 database field"},
        {"60-character parameters", with_parms.c_str(), "ERROR:  Shader parameters 'k="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CombRecord rec(node(OP_UNION, leaf("a"), leaf("b")));
        ASSERT_EQ(rt_shader_to_list(c.shader, &rec.comb->shader), 0);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        DbLogCapture log;
        EXPECT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), -1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(infix(rec.comb->tree), "(a u b)");
        // A refused export leaves the caller's buffer unallocated, so there is nothing to free.
        EXPECT_EQ(ext.ext_buf, nullptr);
    }
}

// The member relations are union, subtraction and intersection; a complement has none, so the
// export gives up and leaves the tree whole.
TEST(CombV4Export, TreeWithComplementIsRefused) {
    CombRecord rec(node(OP_UNION, leaf("a"), node(OP_NOT, leaf("b"), nullptr)));
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    DbLogCapture log;
    EXPECT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), -1);
    EXPECT_TRUE(log.has("rt_comb_export4() Unable to V4-ify tree, aborting.\n"));
    EXPECT_EQ(infix(rec.comb->tree), "(a u !b)");
}

TEST(CombV4Export, SubtreeAsRightOperandIsRefused) {
    // A - (B - C) has no member list: written flat it would read back as (A - B) - C.
    CombRecord rec(node(OP_SUBTRACT, leaf("A"), node(OP_SUBTRACT, leaf("B"), leaf("C"))));
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    DbLogCapture log;
    EXPECT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), -1);
    EXPECT_TRUE(log.has("rt_comb_export4() Unable to V4-ify tree, aborting.\n"));
    EXPECT_EQ(infix(rec.comb->tree), "(A - (B - C))");
    EXPECT_EQ(ext.ext_buf, nullptr);
}

// Having no members is valid: the combination's own record is written alone, and it reads back as
// a null tree.
TEST(CombV4Export, EmptyCombinationIsOneRecord) {
    CombRecord rec;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_comb_export4(&ext, &rec.intern, 1.0, nullptr), 0);
    EXPECT_EQ(ext.ext_nbytes, 128u);
    Imported imp(external_bytes(ext));
    ASSERT_EQ(imp.ret, 0);
    EXPECT_EQ(imp.comb()->tree, nullptr);
    zu_free_external(&ext);
}

TEST(CombV4Export, WrongRecordTypeIsFatal) {
    // The set-up sits in a lambda because commas outside parentheses would split the arguments of
    // the EXPECT_EXIT macro.
    auto export_arb = [] {
        CombRecord rec;
        // Changed after construction, so the type alone is wrong and the rest of the record is
        // that of a combination.
        rec.intern.idb_type = ID_ARB8;
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        rt_comb_export4(&ext, &rec.intern, 1.0, nullptr);
    };
    EXPECT_EXIT(export_arb(), testing::ExitedWithCode(12),
                "rt_comb_export4\\(\\) type not ID_COMBINATION");
}

// 0 means the tree can be written as a member list: unions on top, and below them chains of
// differences and intersections that lean left. (a - b) u c and (a + b) - c pass; a union below
// another operation, as in (a u b) - c or a + (b u c), gives -1.
TEST(CombV4Forms, MemberListForm) {
    struct Case {
        const char *name;
        union tree *tree;
        int v4duvo;
    };
    Case cases[] = {
        {"leaf", leaf("a"), 0},
        {"unions of differences",
         node(OP_UNION, node(OP_SUBTRACT, leaf("a"), leaf("b")), leaf("c")), 0},
        {"union under subtraction",
         node(OP_SUBTRACT, node(OP_UNION, leaf("a"), leaf("b")), leaf("c")), -1},
        {"union on the right of an intersection",
         node(OP_INTERSECT, leaf("a"), node(OP_UNION, leaf("b"), leaf("c"))), -1},
        {"chain of differences",
         node(OP_SUBTRACT, node(OP_INTERSECT, leaf("a"), leaf("b")), leaf("c")), 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_ck_v4duvo_tree(c.tree), c.v4duvo);
        db_free_tree(c.tree);
    }
    // A null tree counts as well formed.
    EXPECT_EQ(db_ck_v4duvo_tree(nullptr), 0);

    union tree *u = node(OP_UNION, leaf("a"), leaf("b"));
    // The second argument says whether a union is refused: the same tree passes with 0 and fails
    // with 1.
    EXPECT_EQ(db_ck_left_heavy_tree(u, 0), 0);
    EXPECT_EQ(db_ck_left_heavy_tree(u, 1), -1);
    db_free_tree(u);
}

// An unexpected operation ends the program instead of returning -1, so trees must be free of
// complements before this check.
TEST(CombV4Forms, BadNodeKindIsFatal) {
    union tree *t = node(OP_NOT, leaf("a"), nullptr);
    EXPECT_EXIT(db_ck_v4duvo_tree(t), testing::ExitedWithCode(12), "db_ck_v4duvo_tree");
    // EXPECT_EXIT runs its statement in a child process, so the tree here is untouched and still
    // has to be freed.
    db_free_tree(t);
}

// Entries without a node are skipped. The operation of an entry joins it to what stands on its
// left, so the OP_SUBTRACT of a, the first node found, has no effect and b's OP_INTERSECT gives (a
// + b).
TEST(CombV4Forms, MkboolJoinsLeftToRight) {
    struct rt_tree_array arr[4] = {{nullptr, OP_UNION},
                                   {leaf("a"), OP_SUBTRACT},
                                   {nullptr, OP_UNION},
                                   {leaf("b"), OP_INTERSECT}};
    union tree *t = db_mkbool_tree(arr, 4);
    EXPECT_EQ(infix(t), "(a + b)");
    // The joined tree owns the nodes now, and the emptied entries keep the array from reaching
    // them a second time.
    for (const auto &e : arr) EXPECT_EQ(e.node, nullptr);
    db_free_tree(t);
    // The same array again, now without nodes, gives no tree.
    EXPECT_EQ(db_mkbool_tree(arr, 4), nullptr);
    EXPECT_EQ(db_mkduvo_tree(arr, 0), nullptr);
}

// The description lists the flattened form, the same four members as the export of (A u B) - C,
// but works without using up the record's tree.
TEST(CombV4Describe, VerboseDescriptionListsMembers) {
    CombRecord rec(node(OP_SUBTRACT, node(OP_UNION, leaf("A"), leaf("B")), leaf("C")));
    struct zu_vls v = ZU_VLS_EMPTY;
    db_comb_describe(&v, rec.comb, 1, 1.0);
    EXPECT_STREQ(zu_vls_cstr(&v), "--\n   u A\n   - C\n   u B\n   - C\n");
    // The record's own tree is left as it was.
    EXPECT_EQ(infix(rec.comb->tree), "((A u B) - C)");
    zu_vls_free(&v);

    // A null tree prints a marker line of its own.
    struct zu_vls e = ZU_VLS_EMPTY;
    db_tree_flatten_describe(&e, nullptr, 0, 1, 1.0);
    EXPECT_STREQ(zu_vls_cstr(&e), "-empty-\n");
    zu_vls_free(&e);
}

// Changes a combination in a file and reads it again after reopening. The file starts with seven
// records: the ident, the combination with its two members, and three solids.
TEST(CombV4Database, CombinationsReadAndRewrittenInAFile) {
    ScratchDir dir;
    std::string path = dir.path("combs.g");
    write_file(path,
               concat({v4_ident(1, "t"), v4_comb("r", 'R', 42), v4_member('u', "a"),
                       v4_member('-', "b"), v4_rec('S', "a"), v4_rec('S', "b"), v4_rec('S', "d")}));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct directory *dp = db_lookup(dbip, "r", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal intern;
    ASSERT_EQ(rt_db_get_internal(&intern, dp, dbip, nullptr), ID_COMBINATION);
    struct rt_comb_internal *comb = (struct rt_comb_internal *)intern.idb_ptr;
    EXPECT_EQ(infix(comb->tree), "(a - b)");
    EXPECT_EQ(comb->region_id, 42);

    // One member more: the object moves to the end of the file and its old records are freed.
    comb->tree = node(OP_UNION, comb->tree, leaf("d"));
    ASSERT_EQ(rt_db_put_internal(dp, dbip, &intern, nullptr), 0);
    // Four records no longer fit where three stood. The file had records 0 to 6, so the object now
    // starts at record 7 and the file grows to 11.
    EXPECT_EQ(dp->d_len, 4u);
    EXPECT_EQ(dp->d_addr, 7 * 128);
    db_close(dbip);

    Bytes b = read_file(path);
    ASSERT_EQ(b.size(), 11u * 128u);
    // Record 1, where the combination used to start, now carries the mark of a free record.
    EXPECT_EQ(b[128], 'F');
    EXPECT_EQ(field(b, 7 * 128 + 2, 16), "r");

    // Opened afresh, so the checks see what is in the file and not the directory kept in memory.
    dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    dp = db_lookup(dbip, "r", 0);
    ASSERT_NE(dp, nullptr);
    // The 'R' flag in the record has survived the rewrite and shows in the directory flags.
    EXPECT_EQ(dp->d_flags, RT_DIR_COMB | RT_DIR_REGION);
    ASSERT_EQ(rt_db_get_internal(&intern, dp, dbip, nullptr), ID_COMBINATION);
    EXPECT_EQ(infix(((struct rt_comb_internal *)intern.idb_ptr)->tree), "((a - b) u d)");
    rt_db_free_internal(&intern);
    db_close(dbip);
}

}  // namespace
