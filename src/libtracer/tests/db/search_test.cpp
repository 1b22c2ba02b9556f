// Searching databases with find-like expressions, by both engines.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/prim/arb8.h>
#include <tracer/search.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "walk_test_db.h"

namespace {

// What one engine gave back for one expression. The two fields can disagree: with "-print
// -maxdepth 1" a path may be printed into the table yet fail the rest of the expression, so found
// can be longer than count. On a parse error count is -1 and found is empty.
struct Outcome {
    int count = 0;
    std::vector<std::string> found;  // path texts, or names for directory entries; sorted
};

// Turns a result table into sorted texts and frees it.
std::vector<std::string> drain(struct zu_ptbl *tbl) {
    std::vector<std::string> out;
    // The run helpers pass in a zeroed table, and a search that fails to parse leaves it that way.
    // Without this test such a table would be walked and freed as if it had been set up.
    if (tbl->l.magic != ZU_PTBL_MAGIC) return out;
    for (int64_t k = 0; k < tbl->count; k++) {
        void *e = ZU_PTBL_GET(tbl, k);
        // A table holds full paths, or directory entries under DB_SEARCH_NO_TREES and
        // DB_SEARCH_UNIQUE_OBJECTS. The first word of the pointed-to object tells which cast is
        // right, so it has to be read before either cast.
        if (*static_cast<uint32_t *>(e) == DB_FULL_PATH_MAGIC) {
            char *s = db_path_to_string(static_cast<db_full_path *>(e));
            out.push_back(s ? s : "");
            if (s) zu_free(s, "path string");
        } else {
            out.push_back(static_cast<struct directory *>(e)->d_namep);
        }
    }
    // Has to follow the loop, because it frees the paths that the loop reads. The texts in out are
    // copies and outlive it.
    db_search_free(tbl);
    // Makes comparisons independent of the order in which an engine walks, so expected lists in
    // the tests must be written in byte order. Duplicates stay in, since two members can give the
    // same path text.
    std::sort(out.begin(), out.end());
    return out;
}

// Without start, zero and a null pointer are passed and the engine picks its own starting objects.
// The last three null arguments are the -exec callback and its two client pointers, so -exec
// counts as true here.
Outcome run_new(struct db_i *dbip, const char *expr, int flags = 0,
                std::vector<struct directory *> *start = nullptr) {
    struct zu_ptbl tbl;
    memset(&tbl, 0, sizeof(tbl));
    Outcome o;
    o.count = db_search(&tbl, flags, expr, start ? (int)start->size() : 0,
                        start ? start->data() : nullptr, dbip, nullptr, nullptr, nullptr);
    o.found = drain(&tbl);
    return o;
}

// Same contract as run_new, so tests can swap the two. The older engine takes one context pointer
// in place of the callback and its two client pointers; null means no callback.
Outcome run_old(struct db_i *dbip, const char *expr, int flags = 0,
                std::vector<struct directory *> *start = nullptr) {
    struct zu_ptbl tbl;
    memset(&tbl, 0, sizeof(tbl));
    Outcome o;
    o.count = db_search_old(&tbl, flags, expr, start ? (int)start->size() : 0,
                            start ? start->data() : nullptr, dbip, nullptr);
    o.found = drain(&tbl);
    return o;
}

void put_arb(TreeDb &db, const char *name, const double pts[8][3]) {
    auto *arb = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) arb->pt[i][k] = pts[i][k];
    // A fatal assertion returns from put_arb alone; the calling test carries on without the
    // object.
    ASSERT_EQ(wdb_export(wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM), name, arb, ID_ARB8, 1.0), 0);
}

// Four corners at z = 0, then the four above them in the same order. The -param cases count
// corners from one: V7 is kCube[6] = 1 1 1, which fits V7=1*, while kCube[7] starts with 0.
const double kCube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Point 3 repeats point 0, and points 4 to 7 are all 0 0 1, which leaves four distinct corners.
// That is why the same eight-point record is found by -type arb4 and not by -type arb8.
const double kTet[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                           {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};

// top = g2 u x, g2 = g1 - c, g1 = a u b; r1 is a region over a and a moved x; box is an ARB8.
// Paths: /top /top/g2 /top/g2/g1 /top/g2/g1/a /top/g2/g1/b /top/g2/c /top/x /r1 /r1/a /r1/x /box
class SearchDb : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *n : {"a", "b", "c", "x"}) db.leaf(n);
        db.comb("g1", "u {l a} {l b}");
        db.comb("g2", "- {l g1} {l c}");
        db.comb("top", "u {l g2} {l x}");
        CombData region;
        region.region = true;
        region.region_id = 1000;
        region.has_rgb = true;
        region.rgb[0] = 10;
        region.rgb[1] = 20;
        region.rgb[2] = 30;
        // The move by 5 along the first axis is what the -matrix case looks for: its fourth number
        // is 5, and /r1/x is the one path that fits.
        std::string tree = "u {l a} {l x " + translate_text(5, 0, 0) + "}";
        db.comb("r1", tree.c_str(), region);
        put_arb(db, "box", kCube);
        // Must come after the last object is written. A search without a starting set begins at
        // the objects nothing refers to, here top, r1 and box, and it learns them from these
        // reference counts.
        db_update_nref(db.dbip());
    }
    // Built anew for each test, so a test may add objects or set flags without touching the
    // others.
    TreeDb db;
};

TEST_F(SearchDb, EveryOptionOfTheTableParsesAndTests) {
    struct Case {
        const char *name;
        const char *expr;
        int count;
    };
    // Counts are out of the 11 paths listed above the fixture. Name a occurs twice, so "! -name a"
    // leaves 9; above b lie /top, /top/g2 and /top/g2/g1, so 3; at depth 2 or more are g1, c, a
    // and b, so 4. A new object in SetUp changes many of these numbers.
    const Case cases[] = {
        {"!", "! -name a", 9},
        {"(", "( -name a )", 2},
        {")", "( -name b -o -name c )", 2},
        {"-a", "-name a -a -depth 1", 1},
        {"-ab", "-ab -name c", 2},
        {"-above", "-above -name b", 3},
        {"-and", "-name x -and -depth 1", 2},
        {"-attr", "-attr region_id>=1000", 1},
        {"-below", "-below -name g1", 2},
        {"-bl", "-bl -name r1", 2},
        {"-bool", "-bool -", 1},
        {"-depth", "-depth >=2", 4},
        {"-exec", "-exec true ;", 11},
        {"-iname", "-iname G1", 1},
        {"-iregex", "-iregex G2$", 1},
        {"-matrix", "-matrix \"1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1\"", 1},
        {"-maxdepth", "-maxdepth 0", 3},
        {"-mindepth", "-mindepth 3", 2},
        {"-name", "-name x", 2},
        {"-nnodes", "-nnodes 2", 4},
        {"-not", "-not -depth 0", 8},
        {"-o", "-name a -o -name c", 3},
        {"-or", "-name a -or -name b", 3},
        {"-param", "-param V7=1*", 1},
        {"-path", "-path /r1/*", 2},
        {"-print", "-name box -print", 1},
        {"-regex", "-regex ^/top/g2/g1/[ab]$", 2},
        {"-size", "-size >0", 11},
        {"-stdattr", "-stdattr", 0},  // r1 also carries "color"
        {"-type", "-type region", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_new(db.dbip(), c.expr).count, c.count) << c.expr;
        EXPECT_EQ(run_old(db.dbip(), c.expr).count, c.count) << c.expr;
    }
}

TEST_F(SearchDb, OperatorsGroupAsFindDoes) {
    struct Case {
        const char *name;
        const char *expr;
        std::vector<std::string> found;
    };
    // The rows are chosen so that a wrong grouping gives another answer. In the first, b is no
    // combination, so just the two a paths remain; read from left to right, "(a or b) and comb"
    // would find nothing. In the second, -depth 2 limits c alone; applied to the whole chain it
    // would leave only /top/g2/c.
    const Case cases[] = {
        {"and binds tighter than or", "-name a -o -name b -type comb",
         {"/r1/a", "/top/g2/g1/a"}},
        {"or chain groups to the right", "-name a -o -name b -o -name c -depth 2",
         {"/r1/a", "/top/g2/c", "/top/g2/g1/a", "/top/g2/g1/b"}},
        {"three nots are one", "! ! ! -name x -depth 1", {"/r1/a", "/top/g2"}},
        {"two nots cancel", "! ! -name x", {"/r1/x", "/top/x"}},
        {"not over a parenthesis", "-depth 1 ! ( -name x -o -name a )", {"/top/g2"}},
        {"empty expression matches every path", "",
         {"/box", "/r1", "/r1/a", "/r1/x", "/top", "/top/g2", "/top/g2/c", "/top/g2/g1",
          "/top/g2/g1/a", "/top/g2/g1/b", "/top/x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome n = run_new(db.dbip(), c.expr);
        EXPECT_EQ(n.found, c.found);
        // Holds because the expressions have no -print of their own: the implied one stores each
        // matching path once.
        EXPECT_EQ(n.count, (int)c.found.size());
        EXPECT_EQ(run_old(db.dbip(), c.expr).found, c.found);
    }
}

TEST_F(SearchDb, ParseErrorsAreReportedAndNothingIsStored) {
    struct Case {
        const char *name;
        const char *expr;
        int flags;
        const char *log;
    };
    // Messages are compared to the last character, and some end in a newline while others do not.
    // DB_SEARCH_SILENT drops the text for unknown options and missing arguments but not for a bad
    // regex, and the return value is -1 in either case. A leading ")" is reported differently with
    // and without an explicit -print, which fits the expression being put in parentheses when
    // -print is implied.
    const Case cases[] = {
        {"exec without ;", "-exec echo {}", 0, "expected ; at the end of -exec's argument list\n"},
        {"bad regex", "-regex [", 0, "ERROR: regular expression failed to compile: [\n"},
        {"bad iregex", "-iregex (", 0, "ERROR: regular expression failed to compile: (\n"},
        {"unknown option", "-foo", 0, "-foo: unknown option passed to find_create\n"},
        {"unknown option, silent", "-foo", DB_SEARCH_SILENT, ""},
        {"missing argument", "-name", 0, "-name: requires additional arguments\n"},
        {"missing argument, silent", "-name", DB_SEARCH_SILENT, ""},
        {"regex error is logged when silent", "-regex [", DB_SEARCH_SILENT,
         "ERROR: regular expression failed to compile: [\n"},
        {"unclosed paren", "( -name a", 0, "(: missing closing ')'\n"},
        {"empty parens", "( )", 0, "(): empty inner expression"},
        {"stray close", ") -name a -print", 0, "): no beginning '('"},
        {"stray close before the implied print", ") -name a", 0, "(): empty inner expression"},
        {"above at the end", "-name a -above", 0, "-above: no following expression"},
        {"above before or", "-above -o -name a", 0, "-above: nothing between -above and -o"},
        {"below at the end", "-below", 0, "-below: no following expression"},
        {"below before or", "-below -o -name a", 0, "-below: nothing between -below and -o"},
        {"not at the end", "-name a !", 0, "!: no following expression"},
        {"not before or", "! -o -name a", 0, "!: nothing between ! and -o"},
        {"or first", "-o -name a", 0, "-o: no expression before -o"},
        {"or last", "-name a -o", 0, "-o: no expression after -o"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int engine = 0; engine < 2; engine++) {
            // The engines are called directly and not through run_new and run_old, since those
            // drain the table and the state it was left in is the point here.
            struct zu_ptbl tbl;
            memset(&tbl, 0, sizeof(tbl));
            // Made inside the loop so that the second engine's text is not appended to the first
            // one's.
            DbLogCapture log;
            int ret = engine == 0 ? db_search(&tbl, c.flags, c.expr, 0, nullptr, db.dbip(),
                                              nullptr, nullptr, nullptr)
                                  : db_search_old(&tbl, c.flags, c.expr, 0, nullptr, db.dbip(),
                                                  nullptr);
            EXPECT_EQ(ret, -1);
            EXPECT_EQ(log.text(), c.log);
            // The caller has nothing to free after a parse error.
            EXPECT_NE(tbl.l.magic, ZU_PTBL_MAGIC);  // untouched
        }
    }
}

// Largest resident size of this process so far, in kilobytes.
long peak_rss_kb() {
    // The value is a high-water mark that never falls, so a difference of two readings shows
    // growth beyond the earlier peak and not the size of each allocation. Linux reports it in
    // kilobytes; some other systems use bytes.
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Patterns come from users and scripts: one that a backtracking-free but expanding compiler
// would blow up to gigabytes (stacked repetitions, nested intervals) is compiled in bounded
// memory, matching by its meaning or refused as too large; the extended forms keep working.
TEST_F(SearchDb, RegexPatternsCompileInBoundedMemory) {
    struct Case {
        const char *name;
        std::string expr;
        int count;  // -1: refused at parse time
        std::vector<std::string> found;
    };
    // Written out in full this would be 100 * 100 * 100 = 1,000,000 copies of r, which is why it
    // has to be refused and not expanded.
    const std::string nested = "((r{1,100}){1,100}){1,100}";
    // Patterns are tested against the whole path text and may match in its middle unless anchored:
    // "2/c" is found inside /top/g2/c. In the first row g[12] also allows /top/g1, but g1 sits
    // below g2, so only /top/g2 fits.
    const Case cases[] = {
        {"sixty stacked repetitions",
         "-regex ^/t" + std::string(60, '+') + "op/g[12]$",
         1,
         {"/top/g2"}},
        {"stacked stars and options", "-iregex ^/T*?*+OP$", 1, {"/top"}},
        {"nested intervals", "-regex " + nested, -1, {}},
        {"alternation in a group", "-regex ^/r1/(a|x)$", 2, {"/r1/a", "/r1/x"}},
        {"character class", "-regex ^/top/g[[:digit:]]$", 1, {"/top/g2"}},
        {"interval on any character",
         "-regex ^/top/g2/g1/.{1}$",
         2,
         {"/top/g2/g1/a", "/top/g2/g1/b"}},
        {"unanchored", "-regex 2/c", 1, {"/top/g2/c"}},
        {"case folded", "-iregex ^/TOP/X$", 1, {"/top/x"}},
        {"bracket with a range and a literal dash", "-regex ^/[a-c-]ox$", 1, {"/box"}},
    };
    // Read before the first compile; taken later, it would already include the growth that the
    // last check wants to see.
    const long before = peak_rss_kb();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int engine = 0; engine < 2; engine++) {
            DbLogCapture log;
            Outcome o = engine == 0 ? run_new(db.dbip(), c.expr.c_str())
                                    : run_old(db.dbip(), c.expr.c_str());
            EXPECT_EQ(o.count, c.count) << c.expr;
            EXPECT_EQ(o.found, c.found);
            if (c.count < 0) {
                // The pattern is what follows the first blank, "-regex " being cut off. The
                // message must repeat it whole, however long it is.
                const std::string arg = c.expr.substr(c.expr.find(' ') + 1);
                EXPECT_EQ(log.text(), "ERROR: regular expression failed to compile: " + arg + "\n");
            }
        }
    }
    // One limit of 64 MiB covers all patterns in both engines together.
    EXPECT_LT(peak_rss_kb() - before, 64L * 1024) << "kilobytes taken by the compiles";
}

TEST(SearchArgs, NullDatabaseAndEmptyStartSet) {
    // A null database gives -2, which keeps it apart from the -1 of a parse error.
    EXPECT_EQ(db_search(nullptr, 0, "-name a", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              -2);
    EXPECT_EQ(db_search_old(nullptr, 0, "-name a", 0, nullptr, nullptr, nullptr), -2);
    {
        DbLogCapture log;
        // Both the option and the database are bad here, and -1 wins: the expression is parsed
        // before the database is looked at.
        EXPECT_EQ(db_search(nullptr, 0, "-bogus", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
                  -1);
    }
    TreeDb db;
    db.leaf("a");
    // Despite its name the vector holds one entry; the count argument decides. With count 0 and a
    // non-null pointer the starting set is empty and nothing is searched. That differs from a null
    // pointer, which lets the engine choose the starting objects.
    std::vector<struct directory *> none = {db.dp("a")};
    EXPECT_EQ(db_search(nullptr, 0, "", 0, none.data(), db.dbip(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(db_search(nullptr, 0, "", 1, none.data(), db.dbip(), nullptr, nullptr, nullptr), 1);
}

TEST_F(SearchDb, SizeDepthAndNodeCountComparisons) {
    // The stored length is read from the entry and not written as a number, so the test does not
    // depend on how the object is encoded.
    size_t len = db.dp("box")->d_len;
    std::string eq = "-size " + std::to_string(len);
    std::string eq2 = "-size =" + std::to_string(len);
    std::string ge = "-size >=" + std::to_string(len);
    std::string lt = "-size <" + std::to_string(len);
    Outcome a = run_new(db.dbip(), eq.c_str());
    Outcome b = run_new(db.dbip(), eq2.c_str());
    // Other objects may happen to have the same length as box, so the count has only a lower limit
    // and /box is looked for by name.
    EXPECT_GE(a.count, 1);
    EXPECT_EQ(a.found, b.found);
    EXPECT_NE(std::find(a.found.begin(), a.found.end(), "/box"), a.found.end());
    EXPECT_EQ(run_new(db.dbip(), "-size 1024").found, run_new(db.dbip(), "-size =1024").found);
    // Every path is either at least len or below it, so the two counts must add up to all 11
    // paths, with none lost and none counted twice.
    EXPECT_EQ(run_new(db.dbip(), ge.c_str()).count + run_new(db.dbip(), lt.c_str()).count, 11);
    struct Case {
        const char *name;
        const char *expr;
        int count;
    };
    // Arguments that are not understood match nothing and are no parse error: the count is 0, not
    // -1. The accepted forms differ by option: "=<1" works for -depth and gives 3 paths at depth 0
    // plus 4 at depth 1, so 7, while "=>3" is no form for -nnodes. Leaves and the box do not match
    // even -nnodes 0.
    const Case cases[] = {
        {"size text", "-size abc", 0},
        {"size operator only", "-size >", 0},
        {"depth equal", "-depth 3", 2},
        {"depth below", "-depth <1", 3},
        {"depth at most", "-depth =<1", 7},
        {"nnodes =>3 is no form", "-nnodes =>3", 0},
        {"nnodes at least", "-nnodes >=2", 4},
        {"nnodes equal", "-nnodes ==2", 4},
        {"nnodes less", "-nnodes <2", 0},
        {"nnodes zero never a primitive", "-nnodes 0", 0},
        {"mindepth", "-mindepth 1 -maxdepth 2", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_new(db.dbip(), c.expr).count, c.count);
        EXPECT_EQ(run_old(db.dbip(), c.expr).count, c.count);
    }
}

TEST_F(SearchDb, AttributeComparisons) {
    struct Case {
        const char *name;
        const char *expr;
        int count;
    };
    // The region has the colour 10/20/30. Against 9, all digits, the comparison is by number and
    // 10 is greater. Against "9/" it is by text, where "1" sorts before "9", so "greater" fails;
    // for the same reason the value is less than "2/".
    const Case cases[] = {
        {"number at least", "-attr region_id>=1000", 1},
        {"number greater", "-attr region_id>1000", 0},
        {"number equal", "-attr region_id=1000", 1},
        {"number at most", "-attr region_id<=999", 0},
        {"presence", "-attr rgb", 1},
        {"name pattern", "-attr reg*", 1},
        {"text pattern", "-attr rgb=10/2*", 1},
        {"digits compare as numbers", "-attr rgb>9", 1},
        {"text greater", "-attr rgb>9/", 0},
        {"text less", "-attr rgb<2/", 1},
        {"missing name", "-attr nothing", 0},
        {"param pattern", "-param V2=1*", 1},
        {"param no such name", "-param Q=*", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_new(db.dbip(), c.expr).count, c.count);
    }
}

TEST_F(SearchDb, TypeWords) {
    put_arb(db, "tet", kTet);
    // SetUp counted references before tet existed. Counting again makes tet a top-level object, so
    // that tree searches reach /tet.
    db_update_nref(db.dbip());
    struct Case {
        const char *name;
        const char *expr;
        std::vector<std::string> found;
    };
    // The leaves carry the label constrnt, and -depth 1 keeps the three of them that lie directly
    // below a top object. They are not matched by shape or volume, which is why those rows list
    // the two arbs and nothing else.
    const Case cases[] = {
        {"combination", "-type comb -depth 0", {"/r1", "/top"}},
        {"region", "-type r", {"/r1"}},
        {"region is never a primitive", "-type reg* -depth 0", {"/r1"}},
        {"arb8 class", "-type arb8", {"/box"}},
        {"arb4 class", "-type arb4", {"/tet"}},
        {"every arb", "-type arb* -depth 0", {"/box", "/tet"}},
        {"shape", "-type shape", {"/box", "/tet"}},
        {"volume", "-type volume", {"/box", "/tet"}},
        {"label of other kinds", "-type constrnt -depth 1", {"/r1/a", "/r1/x", "/top/x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_new(db.dbip(), c.expr).found, c.found);
        EXPECT_EQ(run_old(db.dbip(), c.expr).found, c.found);
    }
}

TEST_F(SearchDb, AboveAndBelowWindowsAndNesting) {
    struct Case {
        const char *name;
        const char *expr;
        std::vector<std::string> found;
    };
    // The number is the distance in levels between the tested path and the one that meets the
    // operand: /top/g2 is one above g1, /top is two. For "-above -above -name a" the inner part
    // holds for /r1, /top, /top/g2 and /top/g2/g1; only /top and /top/g2 have one of these below
    // them. Nothing lies below x, so "-above -below -name x" is empty.
    const Case cases[] = {
        {"above exactly one level", "-above=1 -name g1", {"/top/g2"}},
        {"below exactly one level", "-below=1 -name g1", {"/top/g2/g1/a", "/top/g2/g1/b"}},
        {"below two or more",
         "-below>=2 -name top",
         {"/top/g2/c", "/top/g2/g1", "/top/g2/g1/a", "/top/g2/g1/b"}},
        {"nested above", "-above -above -name a", {"/top", "/top/g2"}},
        {"below over above",
         "-below -above -name x",
         {"/r1/a", "/r1/x", "/top/g2", "/top/g2/c", "/top/g2/g1", "/top/g2/g1/a",
          "/top/g2/g1/b", "/top/x"}},
        {"above over an operand-less below", "-above -below -name x", {}},
        {"not above", "-depth 0 ! -above -name c", {"/box", "/r1"}},
        {"above of an expression", "-above ( -name a -o -name c )", {"/r1", "/top", "/top/g2", "/top/g2/g1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_new(db.dbip(), c.expr).found, c.found);
    }
    DbLogCapture log;
    // The older engine refuses an operator applied directly to itself, so the nested rows above
    // run on the newer one alone. Level windows such as -below=1 do work in both.
    EXPECT_EQ(run_old(db.dbip(), "-above -above -name x").count, -1);
    EXPECT_EQ(log.text(), "Error - repeated -above node in plan.\n");
    DbLogCapture log2;
    EXPECT_EQ(run_old(db.dbip(), "-below -below -name x").count, -1);
    EXPECT_EQ(log2.text(), "Error - repeated -below node in plan.\n");
    std::vector<std::string> under = {"/top/g2/g1/a", "/top/g2/g1/b"};
    EXPECT_EQ(run_old(db.dbip(), "-below=1 -name g1").found, under);
}

TEST_F(SearchDb, UniqueObjectsStoreEachEntryOnce) {
    struct zu_ptbl tbl;
    memset(&tbl, 0, sizeof(tbl));
    zu_ptbl_init(&tbl, 4, "test");
    // The caller may hand in a table that is already set up and filled; results are added to it.
    // With x present beforehand, the test shows that uniqueness also covers entries the search did
    // not store itself.
    zu_ptbl_ins(&tbl, db.dp("x"));
    int n = db_search(&tbl, DB_SEARCH_UNIQUE_OBJECTS, "-name a -o -name x", 0, nullptr,
                      db.dbip(), nullptr, nullptr, nullptr);
    // Name a matches at /r1/a and /top/g2/g1/a, and x at /r1/x and /top/x. The return value is
    // thus 4 although the search adds a single entry, a.
    EXPECT_EQ(n, 4);  // every matching path counts
    std::vector<std::string> names = drain(&tbl);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "x"}));

    // drain freed the table, so it is set up afresh for the second engine.
    memset(&tbl, 0, sizeof(tbl));
    zu_ptbl_init(&tbl, 4, "test");
    zu_ptbl_ins(&tbl, db.dp("x"));
    n = db_search_old(&tbl, DB_SEARCH_UNIQUE_OBJECTS, "-name a -o -name x", 0, nullptr,
                      db.dbip(), nullptr);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(drain(&tbl), (std::vector<std::string>{"a", "x"}));

    // A null table counts only.
    EXPECT_EQ(db_search(nullptr, DB_SEARCH_UNIQUE_OBJECTS, "-name a", 0, nullptr, db.dbip(),
                        nullptr, nullptr, nullptr),
              2);
}

TEST_F(SearchDb, WithoutTreesEveryObjectIsTestedOnce) {
    // The results are directory entries and not paths, so the names carry no slash, and a is
    // listed once although two combinations use it.
    Outcome n = run_new(db.dbip(), "", DB_SEARCH_NO_TREES);
    EXPECT_EQ(n.found, (std::vector<std::string>{"a", "b", "box", "c", "g1", "g2", "r1", "top",
                                                 "x"}));
    // The older engine starts from the top-level objects only.
    EXPECT_EQ(run_old(db.dbip(), "", DB_SEARCH_NO_TREES).found,
              (std::vector<std::string>{"box", "r1", "top"}));
    // Each object is tested on its own in this mode. It has no parents and no members, so both
    // operators come out false even for names that exist.
    EXPECT_EQ(run_new(db.dbip(), "-above -name a", DB_SEARCH_NO_TREES).count, 0);
    EXPECT_EQ(run_new(db.dbip(), "-below -name top", DB_SEARCH_NO_TREES).count, 0);

    // Hidden objects are left out in both modes unless DB_SEARCH_INCLUDE_HIDDEN is given.
    db.dp("box")->d_flags |= RT_DIR_HIDDEN;
    EXPECT_EQ(run_new(db.dbip(), "-name box", DB_SEARCH_NO_TREES).count, 0);
    EXPECT_EQ(run_new(db.dbip(), "-name box", DB_SEARCH_NO_TREES | DB_SEARCH_INCLUDE_HIDDEN).count,
              1);
    EXPECT_EQ(run_new(db.dbip(), "-name box").count, 0);
    db.dp("box")->d_flags &= ~RT_DIR_HIDDEN;
}

TEST(SearchAttr, OnlyStandardAttributes) {
    TreeDb db;
    struct Obj {
        const char *name;
        Bytes attrs;
    };
    // An object passes -stdattr when it has attributes and all of them are standard ones. So
    // "mixed" fails because of foo, and "bare" fails because it has none at all.
    const Obj objs[] = {
        {"std", attr_block({{"region_id", "5"}, {"rgb", "1/2/3"}, {"los", "100"}})},
        {"mixed", attr_block({{"rgb", "1/2/3"}, {"foo", "1"}})},
        {"bare", {}},
    };
    for (const Obj &o : objs) {
        Bytes obj = object_bytes(o.name, false, 1, ID_CONSTRAINT, o.attrs, text_bytes("ID=1"));
        zu_external ext;
        make_external(&ext, obj);
        ASSERT_EQ(wdb_export_external(wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM), &ext, o.name,
                                      RT_DIR_SOLID, ID_CONSTRAINT),
                  0);
        zu_free_external(&ext);
    }
    Outcome n = run_new(db.dbip(), "-stdattr", DB_SEARCH_NO_TREES);
    EXPECT_EQ(n.found, std::vector<std::string>{"std"});
    EXPECT_EQ(run_new(db.dbip(), "-attr los<=100", DB_SEARCH_NO_TREES).found,
              std::vector<std::string>{"std"});
    EXPECT_EQ(run_new(db.dbip(), "-attr foo", DB_SEARCH_NO_TREES).found,
              std::vector<std::string>{"mixed"});
}

TEST(SearchWalk, MaxdepthBeforePrintStopsTheWalk) {
    TreeDb db;
    db.comb("cyc", "u {l mid} {l mid}");
    db.comb("mid", "u {l cyc} {l cyc}");
    // The two combinations refer to each other, so neither is free of references and a search
    // without a starting set would have no top-level object to begin from.
    std::vector<struct directory *> start = {db.dp("cyc")};
    {
        DbLogCapture log;
        // The implied print comes after -maxdepth, so nothing below depth 1 can have an effect and
        // the walk may stop there. /cyc/mid appears twice because cyc has two members of that
        // name.
        Outcome o = run_new(db.dbip(), "-maxdepth 1", 0, &start);
        EXPECT_EQ(o.found, (std::vector<std::string>{"/cyc", "/cyc/mid", "/cyc/mid"}));
        EXPECT_EQ(log.text(), "");  // /cyc/mid/cyc was never made
    }
    {
        DbLogCapture log;
        // With -print first, each path has an effect before its depth is tested, so the walk has
        // to go on: 1 path /cyc, 2 of /cyc/mid and 2 * 2 of /cyc/mid/cyc make 7. The count remains
        // 3, because the deeper paths still fail -maxdepth.
        Outcome o = run_new(db.dbip(), "-print -maxdepth 1", 0, &start);
        EXPECT_EQ(o.count, 3);
        EXPECT_EQ(o.found.size(), 7u);  // every path printed, cyclic ones included
        EXPECT_NE(log.text().find("WARNING: not traversing cyclic path /cyc/mid/cyc\n"),
                  std::string::npos);
    }
    {
        DbLogCapture log;
        // The older engine does not cut the walk short even with -maxdepth in front: it meets the
        // cycle and warns, with the same count.
        EXPECT_EQ(run_old(db.dbip(), "-maxdepth 1", 0, &start).count, 3);
        EXPECT_NE(log.text().find("WARNING: not traversing cyclic path"), std::string::npos);
    }
}

TEST(SearchWalk, CyclesAndMissingMembers) {
    TreeDb db;
    db.leaf("a");
    db.comb("self", "u {l self} {l a}");
    db.comb("ghost", "u {l nothere} {l a}");
    std::vector<struct directory *> start = {db.dp("self"), db.dp("ghost")};
    for (int engine = 0; engine < 2; engine++) {
        SCOPED_TRACE(engine);
        DbLogCapture log;
        Outcome o = engine ? run_old(db.dbip(), "", 0, &start) : run_new(db.dbip(), "", 0, &start);
        // A cyclic path is itself reported but not entered, hence /self/self without /self/self/a.
        // A member with no object behind it gives neither a path nor a warning, and its sibling a
        // is still visited.
        EXPECT_EQ(o.found, (std::vector<std::string>{"/ghost", "/ghost/a", "/self", "/self/a",
                                                     "/self/self"}));
        EXPECT_EQ(log.text(), "WARNING: not traversing cyclic path /self/self\n");
    }
}

TEST(SearchWalk, MatrixOfRepeatedMembers) {
    std::string m1 = translate_text(1, 0, 0);
    std::string m2 = translate_text(2, 0, 0);
    std::string tree = "u {l a " + m1 + "} {l a " + m2 + "}";
    // The sixteen numbers are quoted to make them one argument. They run row by row, so the fourth
    // is the shift along the first axis. "-name a" keeps /dup itself out of the count.
    std::string e1 = "-matrix \"1 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1\" -name a";
    std::string e2 = "-matrix \"1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1\" -name a";
    struct Case {
        const char *name;
        bool instance_ids;
        bool old_engine;
        int first;
        int second;
    };
    // Both members give the path text /dup/a, so only the instance can tell which matrix applies.
    // Without it both paths take the first member's matrix: 2 matches for a shift of 1 and none
    // for a shift of 2. The older engine takes the later member's, which turns the numbers round
    // to 0 and 2.
    const Case cases[] = {
        {"instances tell the members apart", true, false, 1, 1},
        {"without instances both are the first", false, false, 2, 0},
        {"older engine takes the later member", true, true, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeDb db(c.instance_ids);
        db.leaf("a");
        db.comb("dup", tree.c_str());
        db_update_nref(db.dbip());
        // Default arguments are lost when a function is called through a pointer, so the calls
        // below must pass 0 and nullptr themselves.
        auto run = c.old_engine ? run_old : run_new;
        EXPECT_EQ(run(db.dbip(), e1.c_str(), 0, nullptr).count, c.first);
        EXPECT_EQ(run(db.dbip(), e2.c_str(), 0, nullptr).count, c.second);
    }
}

// Shared between a test and its callback: calls receives the words of each call, and answer is
// what the callback returns, nonzero for a match.
struct ExecLog {
    std::vector<std::vector<std::string>> calls;
    int answer = 1;
};

int record_exec(int argc, const char **argv, void *c1, void *c2) {
    auto *log = static_cast<ExecLog *>(c1);
    // The value is never used as an address. It shows that the second client pointer arrives
    // unchanged and in its own place.
    EXPECT_EQ(c2, (void *)0x1234);
    // The words are copied into strings, so the log does not depend on how long argv lives after
    // the call.
    log->calls.emplace_back(argv, argv + argc);
    return log->answer;
}

// The older engine hands over a single data pointer, so the log takes that place.
int record_old_exec(int argc, const char **argv, void *data) {
    auto *log = static_cast<ExecLog *>(data);
    log->calls.emplace_back(argv, argv + argc);
    return log->answer;
}

TEST(SearchExec, HostileNamesStayOneWord) {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char dir_template[] = "/tmp/search_exec_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    // If a name were ever passed to a shell, "touch y" would create y in the current directory. An
    // empty directory makes the check at the end conclusive.
    ASSERT_EQ(chdir(dir_template), 0);

    TreeDb db;
    db.leaf("x;touch y");
    db.leaf("q \"$(rm)\"");
    db_update_nref(db.dbip());
    struct Case {
        const char *name;
        int flags;
        const char *target;
        std::vector<std::string> argv;
    };
    // {} is replaced wherever it stands, also inside a longer word such as <{}>, and blanks or
    // semicolons in the name do not split it: there are three words each time. Tree mode inserts
    // the path with its leading slash, entry mode the bare name.
    const Case cases[] = {
        {"name in entry mode", DB_SEARCH_NO_TREES, "x;*", {"touch", "x;touch y", "<x;touch y>"}},
        {"path in tree mode", 0, "x;*", {"touch", "/x;touch y", "</x;touch y>"}},
        {"quotes and blanks", DB_SEARCH_NO_TREES, "q*", {"touch", "q \"$(rm)\"", "<q \"$(rm)\">"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExecLog log;
        // The quotes keep the semicolon of "x;*" inside the -name argument; the unquoted one at
        // the end closes the argument list of -exec.
        std::string expr = std::string("-name \"") + c.target + "\" -exec touch {} <{}> ;";
        int n = db_search(nullptr, c.flags, expr.c_str(), 0, nullptr, db.dbip(), record_exec,
                          &log, (void *)0x1234);
        EXPECT_EQ(n, 1);
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0], c.argv);
    }
    EXPECT_NE(access("y", F_OK), 0);  // nothing ran
    // Leaving the directory comes first; rmdir then removes it only if it is empty.
    ASSERT_EQ(chdir(old_cwd), 0);
    rmdir(dir_template);
}

TEST(SearchExec, CallbackValueDecidesTheMatch) {
    TreeDb db;
    db.leaf("a");
    db.leaf("b");
    db_update_nref(db.dbip());
    ExecLog log;
    log.answer = 0;
    struct zu_ptbl tbl;
    memset(&tbl, 0, sizeof(tbl));
    // A callback value of 0 makes -exec false, so the -print after it is not reached. The callback
    // still runs for both objects, but count and table stay empty.
    int n = db_search(&tbl, 0, "-exec f {} ; -print", 0, nullptr, db.dbip(), record_exec, &log,
                      (void *)0x1234);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_TRUE(drain(&tbl).empty());

    // Without a callback -exec is true.
    EXPECT_EQ(db_search(nullptr, 0, "-exec f {} ;", 0, nullptr, db.dbip(), nullptr, nullptr,
                        nullptr),
              2);

    // The older engine calls the context's callback with its data.
    struct db_search_context *ctx = db_search_context_create();
    ExecLog old_log;
    db_search_register_exec(ctx, record_old_exec);
    db_search_register_data(ctx, &old_log);
    EXPECT_EQ(db_search_old(nullptr, DB_SEARCH_NO_TREES, "-exec f {} ;", 0, nullptr, db.dbip(),
                            ctx),
              2);
    // The order of the two calls is not part of the contract, so they are sorted before comparing.
    std::sort(old_log.calls.begin(), old_log.calls.end());
    EXPECT_EQ(old_log.calls,
              (std::vector<std::vector<std::string>>{{"f", "a"}, {"f", "b"}}));
    db_search_context_destroy(ctx);
    EXPECT_EQ(db_search_old(nullptr, 0, "-exec f {} ;", 0, nullptr, db.dbip(), nullptr), 2);
}

TEST(SearchFree, PathsFreedEntriesLeft) {
    TreeDb db;
    db.leaf("a");
    db.comb("g", "u {l a} {l a}");
    db_update_nref(db.dbip());
    struct zu_ptbl tbl;
    memset(&tbl, 0, sizeof(tbl));
    zu_ptbl_init(&tbl, 4, "test");
    zu_ptbl_ins(&tbl, db.dp("a"));
    EXPECT_EQ(db_search(&tbl, 0, "-name a", 0, nullptr, db.dbip(), nullptr, nullptr, nullptr), 2);
    // One entry put in by the caller plus the path /g/a twice, once for each member of g. The
    // table mixes both kinds of pointer on purpose.
    EXPECT_EQ(tbl.count, 3);
    db_search_free(&tbl);
    EXPECT_NE(tbl.l.magic, ZU_PTBL_MAGIC);
    // The entry belongs to the database, so freeing the table must not touch it; its magic number
    // would no longer be reliable if it had been freed.
    EXPECT_EQ(db.dp("a")->magic, RT_DIR_MAGIC);
    db_search_free(&tbl);    // no table magic: nothing
    db_search_free(nullptr);
}

// Random combination trees: the cached -above and -below answers equal the older engine's.
TEST(SearchRandom, CachedAnswersEqualTheOlderEngine) {
    // The older engine refuses "-below -below" written directly, so where an operator is nested in
    // itself here, the inner one stands in parentheses.
    const char *exprs[] = {
        "-above -name l1",
        "-below -name c2",
        "! -above -name l3",
        "-above ( -below -name c1 -name l2 )",
        "-below -name c1 -o -above -name l0",
        "-below ( -name c1 -o -name c4 ) -type c",
        "-above -below -name c3",
        "-below ( -below -name c0 ) -o ! -below -name c4",
        "-above=2 -name l1 -o -below<=1 -name c3",
    };
    // A fixed seed gives the same trees on every run, so a failing trial can be repeated. The
    // generator lives outside the loop so that each trial gets a different tree.
    std::mt19937 rng(20261217);
    for (int trial = 0; trial < 6; trial++) {
        SCOPED_TRACE(trial);
        TreeDb db;
        const int nleaf = 5, ncomb = 8;
        for (int i = 0; i < nleaf; i++) db.leaf(("l" + std::to_string(i)).c_str());
        // A combination only references leaves and combinations of a higher number.
        for (int i = ncomb - 1; i >= 0; i--) {
            int members = 1 + (int)(rng() % 4);
            std::string tree;
            for (int m = 0; m < members; m++) {
                std::string name;
                // For i = 0 pick runs from 0 to 12: 0 to 4 choose a leaf, 5 to 12 choose c1 to c7,
                // with 12 wrapping round to c1. For i = 7 there is no higher combination; the test
                // on i sends pick 5 to l0 and also avoids a remainder by zero.
                int pick = (int)(rng() % (nleaf + ncomb - i - 1 + 1));
                if (pick < nleaf || i == ncomb - 1)
                    name = "l" + std::to_string(pick % nleaf);
                else
                    name = "c" + std::to_string(i + 1 + (pick - nleaf) % (ncomb - i - 1));
                static const char ops[] = {'u', '-', '+'};
                std::string leaf = "l " + name;
                // The tree grows to the left: "l l0" becomes "u {l l0} {l c7}", then "- {u {l l0}
                // {l c7}} {l l1}". A single member stays a plain leaf without an operator.
                tree = tree.empty() ? leaf
                                    : std::string(1, ops[rng() % 3]) + " {" + tree + "} {" + leaf +
                                          "}";
            }
            db.comb(("c" + std::to_string(i)).c_str(), tree.c_str());
        }
        db_update_nref(db.dbip());
        for (const char *e : exprs) {
            SCOPED_TRACE(e);
            Outcome n = run_new(db.dbip(), e);
            Outcome o = run_old(db.dbip(), e);
            EXPECT_EQ(n.count, o.count);
            // Repeated paths are kept in both lists, so this also compares how often each path was
            // found, not just which ones.
            EXPECT_EQ(n.found, o.found);
        }
    }
}

}  // namespace
