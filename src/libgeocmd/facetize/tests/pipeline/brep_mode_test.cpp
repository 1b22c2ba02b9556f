// The non-overlapping B-rep conversion: the refusals of trees it cannot convert, the trees of
// combinations only, and two overlapping B-rep solids brought back as BoTs under new names.

#include <brepkit/brep.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/tree.h>
#include <zn/defines.h>
#include <zu/log.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "pipeline_fixture.h"

namespace {

using facetize_test::comb;
using facetize_test::FacetizeTree;
using geocmd_test::LogCapture;
using geocmd_test::result_of;

// Runs the facetize command with -B on small trees and checks what lands in the database. SetUp
// builds everything the tests share: two spheres of radius 5 whose centres are 6 apart, so they
// overlap, and a B-rep twin of each, p and q, made by brep_of. The tests combine these into trees,
// run facetize() and then look at the database through minor() and members(). The spheres must
// exist before brep_of runs, because it looks them up by name.
class BrepMode : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        tree_.install_host();
        std::filesystem::create_directories(tree_.file("tmp"));
        tree_.save("TMPDIR", tree_.file("tmp"));
        w_ = wdb_dbopen(gedp_->dbip, 0);
        const point_t c = {0, 0, 0}, c2 = {6, 0, 0};
        ASSERT_EQ(mk_sph(w_, "a.s", c, 5), 0);
        ASSERT_EQ(mk_sph(w_, "b.s", c2, 5), 0);
        brep_of("a.s", "p");
        brep_of("b.s", "q");
    }
    // Reads the primitive prim back from the database, has its own ft_brep callback build the
    // B-rep, and stores that under name. The primitive must already be in the database.
    void brep_of(const char *prim, const char *name) {
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        ASSERT_GE(rt_db_get_internal(&in, db_lookup(gedp_->dbip, prim, 0), gedp_->dbip, nullptr),
                  0);
        // The third number is the square of the second, 0.0005 * 0.0005 = 2.5e-7, and the last is
        // one minus the fourth. Change them in pairs.
        zn_tol tol{ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 1 - 1e-6};
        ON_Brep *b = nullptr;
        in.idb_functab->ft_brep(&b, &in, &tol);
        // Freed ahead of the null check, so the internal form is released even when the assertion
        // below leaves the method.
        rt_db_free_internal(&in);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(mk_brep(w_, name, b), 0);
        delete b;
    }
    // Clears the result string first, so that text found there afterwards belongs to this call and
    // not to an earlier one in the same test. The words are taken by value and get the command
    // name in front. argc is read before the closing null pointer is added: {"-B", "c"} gives argc
    // 3 and an array of 4.
    int facetize(std::vector<const char *> words) {
        zu_vls_trunc(gedp_->ged_result, 0);
        words.insert(words.begin(), "facetize");
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return facetize_command(gedp_, argc, words.data());
    }
    // Gives -1 for a name that is not in the database, so a comparison with an ID_ constant fails
    // cleanly instead of following a null pointer.
    int minor(const char *name) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        return dp ? dp->d_minor_type : -1;
    }
    // Collects the leaf names of one combination with an explicit stack, without going down into
    // the members' own trees. The set drops duplicates and order, so a test need not know how the
    // tree was balanced. A missing object and a combination without members both give an empty
    // set. The name must be that of a combination, because the internal form is cast without a
    // check.
    std::set<std::string> members(const char *name) {
        std::set<std::string> names;
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return names;
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) < 0) return names;
        std::vector<const union tree *> stack = {
            static_cast<rt_comb_internal *>(in.idb_ptr)->tree};
        while (!stack.empty()) {
            // A combination without members has a null tree, which is pushed like any other node
            // and skipped here.
            const union tree *t = stack.back();
            stack.pop_back();
            if (!t) continue;
            // union tree keeps its leaf and branch forms in the same storage, so tr_op has to be
            // tested before tr_l or tr_b is read. The name is copied into the set, which lets it
            // outlive the free below.
            if (t->tr_op == OP_DB_LEAF) {
                names.insert(t->tr_l.tl_name);
            } else if (t->tr_op == OP_UNION || t->tr_op == OP_SUBTRACT ||
                       t->tr_op == OP_INTERSECT) {
                stack.push_back(t->tr_b.tb_left);
                stack.push_back(t->tr_b.tb_right);
            }
        }
        rt_db_free_internal(&in);
        return names;
    }
    FacetizeTree tree_;
    rt_wdb *w_ = nullptr;
};

TEST_F(BrepMode, TreesItCannotConvertAreRefused) {
    // Each tree breaks one condition: sub holds a subtraction, mixed puts a plain sphere beside a
    // B-rep, and outer reaches only an empty combination. The last is not an error, so its
    // expected return is 0 although nothing is written.
    ASSERT_EQ(comb(w_, "sub", {{'u', "p"}, {'-', "q"}}), 0);
    ASSERT_EQ(comb(w_, "mixed", {{'u', "p"}, {'u', "a.s"}}), 0);
    ASSERT_EQ(comb(w_, "inner", {}), 0);
    ASSERT_EQ(comb(w_, "outer", {{'u', "inner"}}), 0);
    struct Case {
        const char *input;
        int ret;
        std::string text;
    } cases[] = {
        {"sub", 1,
         "Found intersection or subtraction objects in specified inputs - currently unsupported. "
         "Aborting.\n"},
        {"mixed", 1,
         "Found objects in specified inputs which are not of type comb or brep- currently "
         "unsupported. Aborting.\n"},
        {"outer", 0, "No brep objects present in specified inputs - nothing to convert.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(facetize({"-B", "-t", "0.5", c.input, "out"}), c.ret);
        EXPECT_NE(result_of(gedp_).find(c.text), std::string::npos) << result_of(gedp_);
        // Also needed by the next case, which uses the same output name: were out to exist by
        // then, the object list check would answer instead of the one under test.
        EXPECT_EQ(db_lookup(gedp_->dbip, "out", 0), nullptr);
        EXPECT_EQ(db_lookup(gedp_->dbip, ("brep_facetize_" + std::string(c.input)).c_str(), 0),
                  nullptr);
    }
    // The object list checks come first
    EXPECT_EQ(facetize({"-B", "-t", "0.5", "sub", "mixed"}), 1);
    // Both names exist, so no name is left for the output. Each tree would also be refused for its
    // content, and the text shows which check answered.
    EXPECT_NE(result_of(gedp_).find("all objects listed already exist"), std::string::npos);
}

TEST_F(BrepMode, OverlappingSolidsComeBackAsBots) {
    ASSERT_EQ(comb(w_, "c", {{'u', "p"}, {'u', "q"}}), 0);
    LogCapture log;
    ASSERT_EQ(facetize({"-B", "-t", "0.5", "c", "out"}), 0) << result_of(gedp_) << log.text();
    // The user's objects stay; the converted tree comes in under the prefix
    EXPECT_EQ(minor("p"), ID_BREP);
    EXPECT_EQ(minor("q"), ID_BREP);
    EXPECT_EQ(minor("brep_facetize_p"), ID_BOT);
    EXPECT_EQ(minor("brep_facetize_q"), ID_BOT);
    EXPECT_EQ(members("brep_facetize_c"),
              (std::set<std::string>{"brep_facetize_p", "brep_facetize_q"}));
    // p is centred on the origin with radius 5, so its mesh should span about -5 to 5 in x. The
    // lower limits of 4 leave room for a coarse mesh with no vertex at the extreme points. The
    // upper limit of 5.01 also shows that q was not merged in, since q reaches x = 6 + 5 = 11.
    auto bot = facetize_test::read_bot(gedp_->dbip, "brep_facetize_p");
    ASSERT_TRUE(bot);
    EXPECT_GT(bot->faces, 20u);
    // Vertices on the sphere of p (the mesh is a coarse one inside it)
    EXPECT_GE(bot->lo[0], -5.01);
    EXPECT_LE(bot->lo[0], -4);
    EXPECT_LE(bot->hi[0], 5.01);
    EXPECT_GE(bot->hi[0], 4);
    for (size_t i = 0; i < bot->vertices; i++) {
        // Coordinates lie flat, three to a vertex, so vertex 2 starts at coords[6]. With the
        // sphere at the origin, the length of the vector is the distance from its centre.
        const double *v = &bot->coords[i * 3];
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 5, 0.01);
    }
    // The working folder is cleared after a successful run
    for (const auto &e : std::filesystem::directory_iterator(tree_.cache()))
        if (e.path().filename().string().rfind("facetize_", 0) == 0)
            EXPECT_TRUE(std::filesystem::is_empty(e.path())) << e.path();
}

}  // namespace
