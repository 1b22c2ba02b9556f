// Sizes of stored objects and of the trees below them.

#include <gtest/gtest.h>
#include <tracer/db.h>
#include <tracer/size.h>

#include <string>
#include <vector>

#include "db_fixture.h"

namespace {

// A v5 combination body of width 1: the leaves (no matrices) and an optional expression.
Bytes comb_body(const std::vector<std::string> &leaves, const Bytes &expr = {},
                int nleaf_override = -1, int leafbytes_override = -1) {
    // Each entry is the name, its zero terminator and one 0xFF byte in place of a matrix index.
    // {"p", "q"} gives 'p' 0 FF 'q' 0 FF, six bytes.
    Bytes table;
    for (const std::string &n : leaves) {
        table.insert(table.end(), n.begin(), n.end());
        table.push_back(0);
        table.push_back(0xFF);
    }
    // An override of -1 keeps the true count. Any value from 0 up is written to the header while
    // the table stays as built, which is how a body is made to contradict itself. Counts are one
    // byte wide, so a table must stay below 256 bytes to be described correctly.
    uint8_t nleaf = nleaf_override >= 0 ? (uint8_t)nleaf_override : (uint8_t)leaves.size();
    uint8_t leafbytes =
        leafbytes_override >= 0 ? (uint8_t)leafbytes_override : (uint8_t)table.size();
    // The header is six single bytes: the width code comes first, the leaf count third, the table
    // length fourth and the expression length fifth. Table and expression follow in that order.
    Bytes b = {0, 0, nleaf, leafbytes, (uint8_t)expr.size(), 1};
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), expr.begin(), expr.end());
    return b;
}

Bytes comb(const char *name, const Bytes &body) {
    return object_bytes(name, false, 1, 31, {}, body);
}
// The body is filler; only its length matters to these tests.
Bytes prim(const char *name, size_t body_len, const Bytes &attrs = {}, bool hidden = false) {
    return object_bytes(name, hidden, 1, 4, attrs, Bytes(body_len, 0x11));
}

class SizeDb : public testing::Test {
  protected:
    // Builds the directory from a complete in-memory image, so objects may refer to ones listed
    // after them. A failed ASSERT leaves only this helper, and the calling test carries on.
    void open(std::initializer_list<Bytes> objects) {
        Bytes bytes = new_database_bytes();
        for (const Bytes &o : objects) bytes.insert(bytes.end(), o.begin(), o.end());
        dbip_ = db_open_inmem();
        ASSERT_NE(dbip_, nullptr);
        ASSERT_EQ(db_dirbuild_inmem(dbip_, bytes.data(), (b_off_t)bytes.size()), 0);
    }
    void TearDown() override {
        if (dbip_) db_close(dbip_);
    }
    // Expected sizes are sums of these directory lengths, so the tests need no fixed byte counts
    // that depend on the object encoding.
    size_t len(const char *name) {
        struct directory *dp = db_lookup(dbip_, name, 0);
        EXPECT_NE(dp, nullptr) << name;
        return dp ? dp->d_len : 0;
    }
    size_t size(const char *name, int flags) {
        struct directory *dp = db_lookup(dbip_, name, 0);
        EXPECT_NE(dp, nullptr) << name;
        return db5_size(dbip_, dp, flags);
    }
    struct db_i *dbip_ = nullptr;
};

TEST_F(SizeDb, PrimitiveUsedTwice) {
    open({comb("c", comb_body({"p", "p"})), prim("p", 40)});
    DbLogCapture log;
    // Instanced counts p once per reference, distinct once per object.
    EXPECT_EQ(size("c", DB5_SIZE_TREE_INSTANCED), len("c") + 2 * len("p"));
    EXPECT_EQ(size("c", DB5_SIZE_TREE_DISTINCT), len("c") + len("p"));
    // Object-only takes precedence over a tree flag given with it.
    EXPECT_EQ(size("c", DB5_SIZE_OBJECT_ONLY | DB5_SIZE_TREE_INSTANCED), len("c"));
    EXPECT_TRUE(log.has("processing time: "));
}

TEST_F(SizeDb, TreesOfSeveralLevels) {
    const Bytes attrs = attr_block({{"colour", "red"}});
    // q is reached both directly from top and through mid, ghost is never stored, and h is stored
    // hidden.
    open({comb("top", comb_body({"mid", "mid", "q"})),
          comb("mid", comb_body({"p", "q", "ghost", "h"})), prim("p", 24, attrs), prim("q", 64),
          prim("h", 16, {}, true)});
    // Created after open(), so it holds messages from the sizing calls and not from the directory
    // build.
    DbLogCapture log;
    const size_t top = len("top"), mid = len("mid"), p = len("p"), q = len("q");
    const size_t a = attrs.size();
    // Missing and hidden members add nothing.
    EXPECT_EQ(size("mid", DB5_SIZE_TREE_INSTANCED), mid + p + q);
    // Two references to mid bring two p and two q, and the direct reference adds a third q.
    EXPECT_EQ(size("top", DB5_SIZE_TREE_INSTANCED), top + 2 * (mid + p + q) + q);
    EXPECT_EQ(size("top", DB5_SIZE_TREE_DISTINCT), top + mid + p + q);
    EXPECT_EQ(size("top", DB5_SIZE_TREE_INSTANCED | DB5_SIZE_WITH_ATTRS),
              top + 2 * (mid + p + a + q) + q);
    // Only p carries attributes, so a is added once here and twice in the instanced sum above.
    EXPECT_EQ(size("top", DB5_SIZE_TREE_DISTINCT | DB5_SIZE_WITH_ATTRS), top + mid + p + a + q);
    // Distinct wins when both are asked for.
    EXPECT_EQ(size("top", DB5_SIZE_TREE_DISTINCT | DB5_SIZE_TREE_INSTANCED), top + mid + p + q);
}

TEST_F(SizeDb, ObjectAloneWithAndWithoutAttributes) {
    const Bytes attrs = attr_block({{"material", "steel"}, {"note", "x"}});
    open({prim("p", 32, attrs), comb("c", comb_body({"p"}))});
    DbLogCapture log;
    EXPECT_EQ(size("p", DB5_SIZE_TREE_DISTINCT), len("p"));
    EXPECT_EQ(size("p", DB5_SIZE_TREE_DISTINCT | DB5_SIZE_WITH_ATTRS), len("p") + attrs.size());
    // With no flags the object is sized alone, without its attributes; for c below, that leaves p
    // out.
    EXPECT_EQ(size("p", 0), len("p"));
    EXPECT_EQ(size("c", DB5_SIZE_OBJECT_ONLY), len("c"));
    EXPECT_EQ(size("c", 0), len("c"));
    // A null database or a null entry yields 0.
    EXPECT_EQ(db5_size(nullptr, db_lookup(dbip_, "p", 0), DB5_SIZE_TREE_DISTINCT), 0u);
    EXPECT_EQ(db5_size(dbip_, nullptr, DB5_SIZE_TREE_DISTINCT), 0u);
}

TEST_F(SizeDb, ExpressionNamesTheMembers) {
    // (p - q) u p: leaf tokens are 1, the operators any other byte.
    open({comb("c", comb_body({"p", "q", "p"}, {1, 1, 4, 1, 2})), prim("p", 8), prim("q", 16)});
    DbLogCapture log;
    EXPECT_EQ(size("c", DB5_SIZE_TREE_INSTANCED), len("c") + 2 * len("p") + len("q"));
}

TEST_F(SizeDb, ReferencesFromOtherPrimitives) {
    // The referenced name sits behind a fixed-size part: after 100 bytes here, with one more byte
    // following its terminator, and after 80 bytes in the revolve body.
    Bytes extrude(100, 0);
    extrude.insert(extrude.end(), {'s', 'k', 0, 0});
    Bytes revolve(80, 0);
    revolve.insert(revolve.end(), {'s', 'k', 0});
    // After 138 bytes comes a source letter with its own terminator, then the name. All three
    // variants name sk, so the letter alone decides: 'o' makes it a database object and adds its
    // size, 'f' does not, and 'z' is logged as invalid and adds nothing.
    Bytes dsp_obj(138, 0);
    dsp_obj.insert(dsp_obj.end(), {'o', 0, 's', 'k', 0});
    Bytes dsp_file(138, 0);
    dsp_file.insert(dsp_file.end(), {'f', 0, 's', 'k', 0});
    Bytes dsp_bad(138, 0);
    dsp_bad.insert(dsp_bad.end(), {'z', 0, 's', 'k', 0});
    open({object_bytes("ext", false, 1, 27, {}, extrude),
          object_bytes("rev", false, 1, 40, {}, revolve),
          object_bytes("dso", false, 1, 25, {}, dsp_obj),
          object_bytes("dsf", false, 1, 25, {}, dsp_file),
          object_bytes("dsz", false, 1, 25, {}, dsp_bad), prim("sk", 48)});
    DbLogCapture log;
    const size_t sk = len("sk");
    EXPECT_EQ(size("ext", DB5_SIZE_TREE_INSTANCED), len("ext") + sk);
    EXPECT_EQ(size("rev", DB5_SIZE_TREE_INSTANCED), len("rev") + sk);
    EXPECT_EQ(size("dso", DB5_SIZE_TREE_DISTINCT), len("dso") + sk);
    EXPECT_EQ(size("dsf", DB5_SIZE_TREE_DISTINCT), len("dsf"));
    EXPECT_EQ(size("dsz", DB5_SIZE_TREE_DISTINCT), len("dsz"));
    EXPECT_TRUE(log.has("dsz: invalid DSP datasrc: 'z'\n"));
}

TEST_F(SizeDb, BodiesThatContradictTheirCountsHaveNoMembers) {
    struct Case {
        const char *name;
        Bytes body;
    };
    // The table length of 2 matches the two bytes present, but neither is a zero, so the name has
    // no end.
    Bytes unterminated = {0, 0, 1, 2, 0, 1, 'p', 'p'};
    Bytes bad_width = {7, 0, 1, 3, 0, 1, 'p', 0, 0xFF};
    // The first case claims three leaves where six table bytes hold two. The second has one leaf
    // token for two names, leaving q unused. The third claims 200 table bytes where three exist.
    const Case cases[] = {
        {"more leaves than the table holds", comb_body({"p", "q"}, {}, 3)},
        {"expression leaves part of the table", comb_body({"p", "q"}, {1, 2})},
        {"leaf table past the body", comb_body({"p"}, {}, -1, 200)},
        {"name without its terminator", unterminated},
        {"unknown width code", bad_width},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own database, so the previous one is closed here; TearDown() closes
        // the last.
        if (dbip_) db_close(dbip_);
        dbip_ = nullptr;
        open({comb("c", c.body), prim("p", 8), prim("q", 16)});
        DbLogCapture log;
        // p and q are really stored, so following a name from a rejected body would push the
        // result above c's own length.
        size_t got = size("c", DB5_SIZE_TREE_INSTANCED);
        EXPECT_EQ(got, len("c"));
        EXPECT_TRUE(log.has("c: combination body does not hold what its counts say")) << log.text();
    }
}

TEST_F(SizeDb, CycleEnds) {
    open({comb("a", comb_body({"b"})), comb("b", comb_body({"a"}))});
    DbLogCapture log;
    // a leads to b and b back to a. Counting each object once ends the walk with both lengths
    // added.
    EXPECT_EQ(size("a", DB5_SIZE_TREE_DISTINCT), len("a") + len("b"));
    // A tree that never ends cannot be sized per reference; the call still returns.
    (void)size("a", DB5_SIZE_TREE_INSTANCED);
}

}  // namespace
