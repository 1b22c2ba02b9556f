// lint: the reference checks, the shape checks with the ray-traced BoT checks, the ray-trace
// validation with a stand-in facetize command, the text report, the JSON file and the group.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <topomesh/nmg_mk.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../geocmd_fixture.h"
#include "lint/lint_private.h"

using namespace geocmd_test;
using nlohmann::json;

namespace {

// ---- The stand-in facetize command: the NMG evaluation of a combination as a solid BoT ----

std::set<std::string> g_refuse;            // objects the stand-in fails on
std::vector<std::string> g_facetize_names;  // the new names it was given, in order
std::map<std::string, std::string> g_substitute;  // objects whose mesh is made of another one
bool g_perturbed = false;                  // the last run was asked to perturb

// Called by lint through the command registry with an optional --no-perturb, an object and a new
// name. It tessellates the object, turns the mesh into a BoT and stores that under the new name;
// GED_OK is returned only once the BoT has been written.
int standin_facetize(struct ged *gedp, int argc, const char *argv[]) {
    // Noise on purpose: the ray-trace tests check that none of this text is left in lint's own
    // result.
    zu_vls_printf(gedp->ged_result, "stand-in facetize chatter\n");
    int i = 1;
    g_perturbed = !(i < argc && std::string(argv[i]) == "--no-perturb");
    if (!g_perturbed) i++;
    if (argc - i != 2) return GED_ERROR;
    const char *obj = argv[i], *out = argv[i + 1];
    // Comes before the refusal check, so g_refuse is compared with the substitute's name. The
    // pointer stays good because the map does not change during the call.
    if (g_substitute.count(obj)) obj = g_substitute[obj].c_str();
    // Recorded before anything can fail, so names given to refused runs are counted too.
    g_facetize_names.emplace_back(out);
    if (g_refuse.count(obj) || db_lookup(gedp->dbip, out, 0)) return GED_ERROR;
    struct directory *dp = db_lookup(gedp->dbip, obj, 0);
    if (!dp) return GED_ERROR;
    struct rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    if (rt_db_get_internal(&ip, dp, gedp->dbip, nullptr) < 0) return GED_ERROR;
    // The second number has to be the square of the first, and the last is one minus the one
    // before it.
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.01;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    int ret = GED_ERROR;
    // The tessellator of combinations is used whatever the object is, so the object and any
    // substitute for it must be combinations.
    if (OBJ[ID_COMBINATION].ft_tessellate(&r, m, &ip, &ttol, &tol) == 0 && r) {
        if (struct rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &tol)) {
            // lint gives one and the same reason for a failed facetize and for a result that is
            // not solid, so the mesh has to be marked solid to be accepted.
            bot->bot_mode = RT_BOT_SOLID;
            struct rt_db_internal out_ip;
            RT_DB_INTERNAL_INIT(&out_ip);
            out_ip.idb_major_type = DB5_MAJORTYPE_ZARVIK;
            out_ip.idb_type = ID_BOT;
            out_ip.idb_functab = &OBJ[ID_BOT];
            out_ip.idb_ptr = bot;
            if (wdb_put_internal(wdb_dbopen(gedp->dbip, 0), out, &out_ip, 1.0) == 0) ret = GED_OK;
        }
    }
    // Reached on success and on failure alike. The region r belongs to the model and goes with it.
    nmg_km(m);
    rt_db_free_internal(&ip);
    return ret;
}

// ---- Geometry ----

// A closed unit cube of 12 outward (counter-clockwise) faces, moved by dx along x.
void cube(std::vector<fastf_t> &v, std::vector<int> &f, fastf_t dx) {
    // Index of the first new vertex, so that cubes can be added to one mesh: the second cube gets
    // vertices 8 to 15 and faces 12 to 23.
    const int base = static_cast<int>(v.size() / 3);
    const fastf_t p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const auto &q : p) v.insert(v.end(), {q[0] + dx, q[1], q[2]});
    // Two faces a side, in the order bottom, top, y=0, y=1, x=0, x=1. Later tests count on these
    // numbers: the left side is faces 8 and 9, the right side 10 and 11, and a second cube adds 12
    // to each.
    const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    for (const auto &q : t) f.insert(f.end(), {q[0] + base, q[1] + base, q[2] + base});
}

class LintTest : public GedWithDb {
protected:
    void SetUp() override {
        GedWithDb::SetUp();
        wdbp_ = wdb_dbopen(gedp_->dbip, 0);
        zu_plugin_cmd_register("facetize", standin_facetize);
        g_refuse.clear();
        g_facetize_names.clear();
        g_substitute.clear();
    }

    // Each member is a name with its operator, 'u' for union or '-' for subtraction. The names
    // need not exist in the database, which the tests for missing and cyclic references depend on.
    void comb(const char *name, std::vector<std::pair<const char *, int>> members,
              int region = 0) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (auto &[m, op] : members) mk_addmember(m, &head, nullptr, op);
        ASSERT_EQ(mk_comb(wdbp_, name, &head, region, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0,
                          0),
                  0);
    }
    void bowtie_arb(const char *name) {
        // Base and top each crossing themselves: a concave volume with twisted faces.
        const fastf_t pts[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
        ASSERT_EQ(mk_arb8(wdbp_, name, pts), 0);
    }
    // The mode is solid by default whatever the mesh looks like, so a mesh with a face removed
    // still claims to be solid and gets the solidity check.
    void bot(const char *name, const std::vector<fastf_t> &v, const std::vector<int> &f,
             unsigned char mode = RT_BOT_SOLID) {
        ASSERT_EQ(mk_bot(wdbp_, name, mode, RT_BOT_CCW, 0, v.size() / 3, f.size() / 3, v.data(),
                         f.data(), nullptr, nullptr),
                  0);
    }
    void sphere(const char *name, fastf_t r = 10) {
        const point_t c = {0, 0, 0};
        ASSERT_EQ(mk_sph(wdbp_, name, c, r), 0);
    }
    // Measures 10 by 20 by 30: the area is 2·(200 + 600 + 300) = 2200 and the volume 6000, the
    // figures the ray-trace tests compare with.
    void box(const char *name) {
        const point_t lo = {0, 0, 0}, hi = {10, 20, 30};
        ASSERT_EQ(mk_rpp(wdbp_, name, lo, hi), 0);
    }

    int lint(std::vector<const char *> args) {
        args.insert(args.begin(), "lint");
        return run(gedp_, args);
    }
    std::string result() const { return result_of(gedp_); }
    json read_json(const std::string &path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return json::parse(ss.str());
    }
    // The problem list of one run, through the JSON file.
    json problems(std::vector<const char *> args) {
        // Kept in a variable because args stores a bare pointer into it. Each run overwrites the
        // same file.
        const std::string path = dir_.file("p.json");
        args.insert(args.begin(), {"-j", path.c_str()});
        // The status is dropped on purpose: a ray-trace mismatch returns GED_ERROR and still
        // writes its records.
        lint(args);
        return read_json(path);
    }

    struct rt_wdb *wdbp_ = nullptr;
};

// ---- Reference checks ----

TEST_F(LintTest, CyclicPathsFromEveryStartOrFromTheArguments) {
    // Two combinations that contain each other. Without an argument the walk starts at both, so
    // the one loop is reported twice, once from each side; with a as the argument it is reported
    // once.
    comb("a", {{"b", 'u'}});
    comb("b", {{"a", 'u'}});
    EXPECT_EQ(lint({}), GED_OK);
    EXPECT_EQ(result(), "Found cyclic paths:\n\t/a/b/a\n\t/b/a/b\n");
    EXPECT_EQ(lint({"-C", "a"}), GED_OK);
    EXPECT_EQ(result(), "Found cyclic paths:\n\t/a/b/a\n");
}

TEST_F(LintTest, SelfMemberAndMissingMember) {
    comb("c", {{"c", 'u'}});
    EXPECT_EQ(lint({"-C"}), GED_OK);
    EXPECT_EQ(result(), "Found cyclic paths:\n\t/c/c\n");

    comb("d", {{"x", 'u'}});
    EXPECT_EQ(lint({"d"}), GED_OK);
    // The loop in c is still in the database but is not listed, as the run was limited to d.
    EXPECT_EQ(result(), "Found references to missing objects or files:\n\td/x\n");
}

TEST_F(LintTest, MissingMembersComeRightToLeft) {
    comb("c", {{"x", 'u'}, {"y", 'u'}});
    json p = problems({"-M"});
    ASSERT_TRUE(p.is_array());
    ASSERT_EQ(p.size(), 2u);
    // The tree is x union y and the right operand is visited first, so y comes before x, the
    // reverse of the order in which they were added.
    EXPECT_EQ(p[0]["path"], "c/y");
    EXPECT_EQ(p[1]["path"], "c/x");
    EXPECT_EQ(p[0]["problem_type"], "missing_comb_ref");
}

TEST_F(LintTest, MissingDataSources) {
    const std::string here = dir_.file("here.dsp");
    std::ofstream(here) << "0123";
    ASSERT_EQ(mk_dsp(wdbp_, "t", "/no/such", 2, 2, nullptr), 0);
    ASSERT_EQ(mk_dsp(wdbp_, "t2", here.c_str(), 2, 2, nullptr), 0);
    ASSERT_EQ(mk_dsp_obj(wdbp_, "t3", "nodata", 2, 2, nullptr), 0);
    const point_t V = {0, 0, 0};
    const vect_t h = {0, 0, 1}, u = {1, 0, 0}, v = {0, 1, 0};
    ASSERT_EQ(mk_extrusion(wdbp_, "e", "nosketch", V, h, u, v, 0), 0);
    EXPECT_EQ(lint({"-M"}), GED_OK);
    const std::string r = result();
    // The record joins the object name and the source with a slash; the source is an absolute path
    // here, hence the two slashes.
    EXPECT_NE(r.find("\tt//no/such\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\tt3/nodata\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\te/nosketch\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("t2/"), std::string::npos) << r;

    // With object arguments only combinations below them are examined.
    comb("top", {{"t", 'u'}});
    EXPECT_EQ(lint({"-M", "top"}), GED_OK);
    EXPECT_EQ(result(), "");
}

// Raw bodies too short to hold their names are passed over; names stop at the body's end.
TEST_F(LintTest, ShortStoredBodiesArePassedOver) {
    struct Case {
        int minor;
        size_t len;
        const char *expect;
    };
    // In the stored body the name starts at byte 100 for an extrusion and at byte 140 for a DSP. A
    // body of just that length has no name and gives no record; three more bytes give the name
    // "fff".
    const Case cases[] = {{ID_EXTRUDE, 100, ""},
                          {ID_EXTRUDE, 103, "missing_extrude_sketch"},
                          {ID_DSP, 140, ""},
                          {ID_DSP, 143, "missing_dsp_file"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.len);
        // Made anew in each round, as its problem list stays null until the first record is added,
        // and the empty cases test for that.
        lint_data ld;
        ld.gedp = gedp_;
        // An in-memory object whose body is `len` bytes of 'f' with no NUL at all.
        struct zu_external body;
        body.ext_magic = ZU_EXTERNAL_MAGIC;
        body.ext_nbytes = c.len;
        body.ext_buf = static_cast<uint8_t *>(zu_malloc(c.len, "body"));
        memset(body.ext_buf, 'f', c.len);
        struct zu_external obj;
        db5_export_object3(&obj, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, "raw", 0, nullptr,
                           &body, DB5_MAJORTYPE_ZARVIK, c.minor, DB5_ZZZ_UNCOMPRESSED,
                           DB5_ZZZ_UNCOMPRESSED);
        // The entry starts with a placeholder address; db_put_external below then stores the
        // object for it.
        struct directory *dp =
            db_diradd5(gedp_->dbip, "raw", RT_DIR_PHONY_ADDR, DB5_MAJORTYPE_ZARVIK,
                       static_cast<unsigned char>(c.minor), 0, 0, nullptr);
        ASSERT_NE(dp, nullptr);
        ASSERT_EQ(db_put_external(&obj, dp, gedp_->dbip), 0);
        lint_missing_data(ld, gedp_->dbip, dp);
        if (*c.expect) {
            ASSERT_TRUE(ld.problems.is_array());
            EXPECT_EQ(ld.problems[0]["problem_type"], c.expect);
            const std::string path = ld.problems[0]["path"];
            EXPECT_EQ(path, "raw/" + std::string(c.len - (c.minor == ID_DSP ? 140 : 100), 'f'));
        } else {
            EXPECT_TRUE(ld.problems.is_null());
        }
        // Every round uses the name "raw" again, so the object must go. Its storage is released
        // first, because db_dirdelete gives up the entry that dp points to.
        db_delete(gedp_->dbip, dp);
        db_dirdelete(gedp_->dbip, dp);
        zu_free_external(&obj);
        zu_free_external(&body);
    }
}

// A zeroed node whose operator the tree walks do not handle. The caller releases it with zu_free.
union tree *odd_node() {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
    tp->tr_op = OP_NOP;
    return tp;
}

// Each walk runs in a child process and dies there, so the node and the path are still whole in
// the parent and are freed once at the end. The two walks are told apart by their messages.
TEST_F(LintTest, UnrecognizedTreeNodesEndTheProcess) {
    lint_data ld;
    ld.gedp = gedp_;
    union tree *tp = odd_node();
    struct db_full_path path;
    db_full_path_init(&path);
    EXPECT_DEATH(lint_cyclic_walk(&path, OP_UNION, tp, ld),
                 "db_functree_subtree: unrecognized operator");
    EXPECT_DEATH(lint_missing_members(ld, "c", gedp_->dbip, tp),
                 "ged_lint: comb_find_invalid");
    db_free_full_path(&path);
    zu_free(tp, "tree");
}

// ---- Front end ----

TEST_F(LintTest, ArbProblemsAndTheCheckSelection) {
    bowtie_arb("arb1");
    std::vector<fastf_t> v;
    std::vector<int> f;
    cube(v, f, 0);
    // Drops the three indices of the last face, leaving 11 faces and a hole in the right side.
    f.resize(f.size() - 3);  // open
    bot("b1", v, f);

    json p = problems({});
    ASSERT_TRUE(p.is_array());
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]["problem_type"], "concave");
    EXPECT_EQ(p[1]["problem_type"], "twisted");
    // Both records come from the same examination of arb1 and carry the same log text.
    EXPECT_EQ(p[0]["verbose_log"], p[1]["verbose_log"]);
    EXPECT_EQ(p[0]["object_type"], "arb");
    // The text report gives each object one line with its problem types joined, so three records
    // become two lines.
    EXPECT_EQ(result(), "Found invalid objects:\n\tarb1 [arb:concave,arb:twisted]\n"
                        "\tb1 [bot:not_solid]\n");
    // Reads the file with a second JSON reader, so jq must be installed. It has to come before the
    // next problems() call, which overwrites p.json.
    EXPECT_EQ(system(("test \"$(jq length " + dir_.file("p.json") + ")\" = 3").c_str()), 0);
    EXPECT_EQ(system(("test \"$(jq -r '.[0].problem_type' " + dir_.file("p.json") +
                      ")\" = concave").c_str()),
              0);

    p = problems({"-I", "arb:concave"});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["problem_type"], "concave");

    // The help lists "bot:non_solid", but the solidity test is named "not_solid".
    EXPECT_TRUE(problems({"-I", "bot:non_solid"}).is_null());
    EXPECT_EQ(problems({"-I", "bot:not_solid"}).size(), 1u);
    // One argument may name several tests, separated by spaces. The arb is twisted and no BoT is
    // empty, so one record comes back.
    EXPECT_EQ(problems({"-I", "bot:empty arb:twisted"}).size(), 1u);

    // No ':' in the argument: an object name, and every shape test runs on it.
    comb("c", {{"nosuch", 'u'}});
    p = problems({"-I", "arb1"});
    // Just the two records of arb1: b1 was not asked for, and the missing member of c is not
    // looked for because -I selects the shape checks alone.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1]["problem_type"], "twisted");

    // The name nosuch occurs as a member of c but is no object. One unknown name stops the whole
    // run, so nothing is said about arb1.
    EXPECT_EQ(lint({"arb1", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Object argument(s) supplied to lint that do not exist in the database:\n nosuch\n");

    // A filter narrows the shape check only.
    EXPECT_TRUE(problems({"-I", "-F", "-name nomatch"}).is_null());
}

TEST_F(LintTest, HelpAndBadOptionValues) {
    EXPECT_EQ(lint({"-h"}), GED_OK);
    std::string r = result();
    EXPECT_EQ(r.rfind("Usage: lint [-h]", 0), 0u) << r;
    EXPECT_NE(r.find("\nInvalidity checks:\n\tbot:close_face\n"), std::string::npos);
    EXPECT_NE(r.find("\tarb:twisted\n\tbrep:opennurbs\n"), std::string::npos);
    // A value that cannot be read as a number brings up the help text, and the status is still
    // GED_OK.
    EXPECT_EQ(lint({"-t", "notanumber"}), GED_OK);
    EXPECT_NE(result().find("Invalidity checks:"), std::string::npos);
}

TEST_F(LintTest, GroupAndJsonFile) {
    bowtie_arb("arb1");
    std::vector<fastf_t> v;
    std::vector<int> f;
    cube(v, f, 0);
    f.resize(f.size() - 3);
    bot("b1", v, f);
    comb("c", {{"x", 'u'}});
    comb("grp", {{"arb1", 'u'}});

    // An existing object is never added to or replaced: the name is refused, although grp is
    // itself a combination.
    EXPECT_EQ(lint({"-g", "grp"}), GED_ERROR);
    EXPECT_EQ(result(), "Output comb grp already exists in the database\n");

    EXPECT_EQ(lint({"-g", "bad"}), GED_OK);
    struct directory *dp = db_lookup(gedp_->dbip, "bad", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    struct rt_db_internal ip;
    ASSERT_GE(rt_db_get_internal(&ip, dp, gedp_->dbip, nullptr), 0);
    auto *combp = static_cast<struct rt_comb_internal *>(ip.idb_ptr);
    ASSERT_EQ(combp->tree->tr_op, OP_UNION);
    // With exactly two members, both sides of the root are leaves. arb1 appears once despite its
    // two problems, and c is left out because a missing reference does not make it an invalid
    // shape.
    EXPECT_STREQ(combp->tree->tr_b.tb_left->tr_l.tl_name, "arb1");
    EXPECT_STREQ(combp->tree->tr_b.tb_right->tr_l.tl_name, "b1");
    rt_db_free_internal(&ip);
}

TEST_F(LintTest, CleanDatabaseWritesNull) {
    sphere("s");
    const std::string path = dir_.file("out.json");
    EXPECT_EQ(lint({"-j", path.c_str()}), GED_OK);
    EXPECT_EQ(result(), "");
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    // The problem list becomes an array only with its first record, so a run that finds nothing
    // writes null and not an empty array. Other tests use is_null() for the same reason.
    EXPECT_EQ(ss.str(), "null\n");
}

// ---- Ray-traced BoT checks ----

TEST_F(LintTest, ClosedCubeHasNoRecord) {
    std::vector<fastf_t> v;
    std::vector<int> f;
    cube(v, f, 0);
    bot("b", v, f);
    EXPECT_TRUE(problems({}).is_null());
}

TEST_F(LintTest, CloseFacesOfTwoCubes) {
    std::vector<fastf_t> v;
    std::vector<int> f;
    cube(v, f, 0);
    // The first cube ends at x = 1 and this one starts at 1.001, which leaves a gap of 0.001. The
    // default tolerance does not report it; 0.01 does.
    cube(v, f, 1.001);
    bot("b2", v, f);
    EXPECT_TRUE(problems({}).is_null());

    json p = problems({"-t", "0.01", "-V"});
    ASSERT_TRUE(p.is_array());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["problem_type"], "close_face");
    EXPECT_EQ(p[0]["object_name"], "b2");
    std::set<int64_t> in, out;
    // The errors are grouped by worker thread, and which worker handles which face is not fixed,
    // so the indices are gathered into sets before they are compared.
    for (const json &worker : p[0]["errors"])
        for (const json &e : worker) {
            in.insert(e["in_index"].get<int64_t>());
            out.insert(e["out_index"].get<int64_t>());
            EXPECT_FALSE(e.contains("ray"));
        }
    // Each facing side's outward ray enters the other cube: the right side of the first cube
    // (faces 10, 11) and the left side of the second (20, 21), leaving through the far sides.
    EXPECT_EQ(in, (std::set<int64_t>{10, 11, 20, 21}));
    EXPECT_EQ(out, (std::set<int64_t>{8, 9, 22, 23}));
    EXPECT_NE(db_lookup(gedp_->dbip, "lint_visualffff00", 0), nullptr);
    // The -V run left its drawing on display; it is taken off before the runs that follow.
    dl_erasePathFromDisplay(gedp_, "lint_visualffff00", 0);

    // Each triangle of a unit cube has an area of 0.5, so a minimum of 10 rules all of them out.
    EXPECT_TRUE(problems({"-t", "0.01", "--min-tri-area", "10"}).is_null());

    p = problems({"-t", "0.01", "-v", "-v"});
    ASSERT_EQ(p.size(), 1u);
    const json &e = p[0]["errors"][0][0];
    ASSERT_TRUE(e.contains("ray"));
    ASSERT_EQ(e["tris"].size(), 2u);
    const std::string x = e["ray"][0]["P"]["X"];
    // Coordinates are written as text with 17 digits after the point. In "1.00000000000000000" the
    // point is at 1 and the size is 19, so 19 - 1 - 1 = 17.
    EXPECT_EQ(x.size() - x.find('.') - 1, 17u) << x;
    EXPECT_EQ(e["tris"][0]["face_index"], e["in_index"]);
}

// An inside-out cube beside a sound one: the inward rays of its faces leave the mesh, but for
// its left side (faces 20, 21), whose rays cross empty space into the sound cube.
TEST_F(LintTest, MissedFacesAreNotShotAgain) {
    std::vector<fastf_t> v;
    std::vector<int> f;
    cube(v, f, 0);
    cube(v, f, 5);
    // Index 36 is where face 12 starts, the first of the second cube. Swapping two corners of a
    // face reverses its winding and so its normal.
    for (size_t k = 36; k < f.size(); k += 3) std::swap(f[k + 1], f[k + 2]);
    bot("b", v, f);

    json p = problems({});
    ASSERT_TRUE(p.is_array());
    ASSERT_EQ(p.size(), 2u) << p.dump(1);
    EXPECT_EQ(p[0]["problem_type"], "unexpected_miss");
    std::set<int64_t> missed;
    for (const json &worker : p[0]["errors"])
        for (const json &e : worker) missed.insert(e["index"].get<int64_t>());
    // All twelve faces of the reversed cube but 20 and 21.
    EXPECT_EQ(missed, (std::set<int64_t>{12, 13, 14, 15, 16, 17, 18, 19, 22, 23}));
    EXPECT_EQ(p[1]["problem_type"], "unexpected_hit");
    std::set<int64_t> entered;
    for (const json &worker : p[1]["errors"])
        for (const json &e : worker) entered.insert(e["index"].get<int64_t>());
    // The rays from faces 20 and 21 start at x = 5 and run towards lower x, so they meet the sound
    // cube at its right side, x = 1. The record names the faces that were hit, not those the rays
    // started from.
    EXPECT_EQ(entered, (std::set<int64_t>{10, 11}));

    // Alone, the thin-slab check has an empty skip set and records the same misses itself.
    p = problems({"-I", "bot:thin_volume"});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["problem_type"], "thin_volume");
    size_t n = 0;
    for (const json &worker : p[0]["errors"]) n += worker.size();
    EXPECT_EQ(n, 10u);
}

TEST_F(LintTest, FaceNormalRangeChecks) {
    std::vector<fastf_t> v;
    std::vector<int> f;
    cube(v, f, 0);
    // Borrows its vertices and faces from the vectors above, which must outlive it.
    struct rt_bot_internal b {};
    b.magic = RT_BOT_INTERNAL_MAGIC;
    b.orientation = RT_BOT_CCW;
    b.num_vertices = 8;
    b.vertices = v.data();
    b.num_faces = 12;
    b.faces = f.data();
    vect_t n;
    ASSERT_EQ(lint_face_normal(&b, 10, n), 1);
    EXPECT_DOUBLE_EQ(n[0], 1.0);
    // Faces run from 0 to 11, so 12 is the first index out of range.
    EXPECT_EQ(lint_face_normal(&b, 12, n), 0);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        std::vector<int> bad = f;
        // Spoils one corner of face 10 at a time. Vertices run from 0 to 7, so 8 is just past the
        // end and -1 just before the start; each of the three corners must be checked by itself.
        bad[3 * 10 + k] = k == 1 ? -1 : 8;
        b.faces = bad.data();
        EXPECT_EQ(lint_face_normal(&b, 10, n), 0);
    }
    // The last spoiled list went out of scope with the loop, so the pointer has to be set back
    // before it is used again.
    b.faces = f.data();
    b.orientation = RT_BOT_CW;
    ASSERT_EQ(lint_face_normal(&b, 10, n), 1);
    EXPECT_DOUBLE_EQ(n[0], -1.0);
}

// ---- Ray-trace validation ----

TEST_F(LintTest, RaytraceOfOneSphere) {
    sphere("s");
    LogCapture log;
    EXPECT_EQ(lint({"--raytrace"}), GED_OK);
    // When everything passes, the count line is read from the log; the runs with a failure or a
    // skip find it in the command's result.
    EXPECT_NE(log.text().find("Raytrace validation: 1 passed, 0 failed, 0 skipped\n"),
              std::string::npos)
        << log.text();

    // The Crofton figures are estimates from sample rays, so with a tolerance of 0 even a perfect
    // sphere counts as a mismatch.
    json p = problems({"--raytrace", "--raytrace-tol", "0"});
    EXPECT_EQ(p[0]["problem_type"], "raytrace_mismatch");
    EXPECT_TRUE(p[0].contains("analytic_sa"));
    EXPECT_EQ(lint({"--raytrace", "--raytrace-tol", "0"}), GED_ERROR);
    EXPECT_NE(result().find("\ts [primitive]  SA_err="), std::string::npos) << result();
    EXPECT_NE(result().find("%  (Crofton SA and volume disagree with analytic formula)\n"),
              std::string::npos)
        << result();
}

TEST_F(LintTest, RaytraceSkipsHalfSpaces) {
    sphere("s");
    const vect_t n = {0, 0, 1};
    ASSERT_EQ(mk_half(wdbp_, "h", n, 0), 0);
    // The half-space is only subtracted here, but a combination is skipped as soon as it contains
    // one anywhere.
    comb("r", {{"s", 'u'}, {"h", '-'}}, 1);
    json p = problems({"--raytrace", "-v"});
    std::map<std::string, json> by;
    for (const json &r : p) by[r["object_name"]] = r;
    ASSERT_EQ(by.size(), 3u);
    EXPECT_EQ(by["h"]["reason"], "contains_unbounded_primitive");
    EXPECT_EQ(by["r"]["reason"], "contains_unbounded_primitive");
    EXPECT_EQ(by["r"]["object_type"], "comb");
    EXPECT_EQ(by["s"]["problem_type"], "raytrace_ok");
    // The region is turned down before any mesh is made for it.
    EXPECT_TRUE(g_facetize_names.empty());
}

TEST_F(LintTest, RaytraceOfCombinationsWithTheStandInFacetize) {
    box("bx");
    comb("c", {{"bx", 'u'}}, 1);
    json p = problems({"--raytrace", "c"});
    // Members are validated before the combination that uses them, so bx is record 0 and c is
    // record 1.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1]["object_name"], "c");
    EXPECT_EQ(p[1]["problem_type"], "raytrace_ok") << p.dump(2);
    // A box has flat sides, so its mesh has the exact volume and the margin covers rounding alone.
    EXPECT_NEAR(p[1]["bot_vol"].get<double>(), 6000.0, 1e-6);
    EXPECT_EQ(result().find("chatter"), std::string::npos);
    // The temporary object is gone, and the next run continues the numbering.
    ASSERT_EQ(g_facetize_names.size(), 1u);
    EXPECT_EQ(db_lookup(gedp_->dbip, g_facetize_names[0].c_str(), 0), nullptr);
    // The counter belongs to the process and earlier tests may have moved it, so the number is
    // read from the name. If it was 4, the sphere below takes 5 and the next run has to pass over
    // it and use 6.
    const int first = std::stoi(g_facetize_names[0].substr(std::string("_lint_rt_tmp_").size()));
    const std::string taken = "_lint_rt_tmp_" + std::to_string(first + 1);
    sphere(taken.c_str());
    lint({"--raytrace", "c"});
    ASSERT_EQ(g_facetize_names.size(), 2u);
    EXPECT_EQ(g_facetize_names[1], "_lint_rt_tmp_" + std::to_string(first + 2));

    // A failed facetization, and its parent.
    g_refuse.insert("c");
    comb("top", {{"c", 'u'}});
    p = problems({"--raytrace", "top"});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1]["problem_type"], "raytrace_facetize_failed");
    EXPECT_EQ(p[1]["reason"], "facetize_failed_or_non_solid_result");
    // A parent is not meshed once a member has failed; it gets a skip record with its own reason.
    EXPECT_EQ(p[2]["object_name"], "top");
    EXPECT_EQ(p[2]["reason"], "child_validation_failed");
    // A facetize failure counts as skipped and not as failed, so the status stays GED_OK. The one
    // pass is bx, and the two skips are c and top.
    EXPECT_EQ(lint({"--raytrace", "top"}), GED_OK);
    EXPECT_EQ(result(), "Raytrace validation: 1 passed, 0 failed, 2 skipped\n"
                        "Raytrace checks skipped (facetize failed):\n\tc [comb]\n");
    EXPECT_EQ(result().find("chatter"), std::string::npos);
}

// A mesh of the same area and a smaller volume than the combination's own.
TEST_F(LintTest, RaytraceVolumeMismatchOfACombination) {
    box("bx");
    comb("c", {{"bx", 'u'}}, 1);
    // The area is 2·(100 + 500 + 500) = 2200, the same as that of bx, but the volume is 5000
    // against 6000, so the volume alone can disagree.
    const point_t lo = {0, 0, 0}, hi = {10, 10, 50};
    ASSERT_EQ(mk_rpp(wdbp_, "bx2", lo, hi), 0);
    comb("alt", {{"bx2", 'u'}}, 1);
    // The substitute has to be a combination, which is why bx2 is wrapped in alt.
    g_substitute["c"] = "alt";
    struct Case {
        const char *option;
        bool perturbed;
        const char *reason;
    };
    const Case cases[] = {
        {"--raytrace", false, "CSG Crofton volume disagrees with BoT mesh"},
        {"--perturb", true,
         "persistent volume mismatch under perturbation; possible incorrect boolean evaluation "
         "result"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        // In the first case the option slot just repeats --raytrace, so that run has the default
        // settings.
        json p = problems({"--raytrace", c.option, "c"});
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1]["problem_type"], "raytrace_mismatch");
        EXPECT_EQ(p[1]["reason"], c.reason);
        EXPECT_NEAR(p[1]["bot_sa"].get<double>(), 2200.0, 1e-6);
        EXPECT_EQ(g_perturbed, c.perturbed);
    }
    EXPECT_EQ(lint({"--raytrace", "c"}), GED_ERROR);
    EXPECT_NE(result().find("\tc [comb]  SA_err="), std::string::npos) << result();
}

// ---- Text report ----

TEST(LintSummary, RecordsIntoText) {
    struct Case {
        const char *name;
        json problems;
        int verbosity;
        const char *text;
    };
    // Types are sorted by name within an object, so empty comes before not_solid, whatever the
    // record order. Percentages show three significant digits: 12.5 stays 12.5 and 1 becomes 1.00.
    // A mismatch without a type is printed with a question mark, while a shape problem without one
    // is dropped.
    const Case cases[] = {
        {"empty", nullptr, 0, ""},
        {"duplicate cyclic paths",
         json::array({{{"problem_type", "cyclic_path"}, {"path", "/a/b/a"}},
                      {{"problem_type", "cyclic_path"}, {"path", "/a/b/a"}}}),
         0, "Found cyclic paths:\n\t/a/b/a\n"},
        {"one BoT with two problems",
         json::array({{{"problem_type", "not_solid"}, {"object_type", "bot"}, {"object_name", "b1"}},
                      {{"problem_type", "empty"}, {"object_type", "bot"}, {"object_name", "b1"}}}),
         0, "Found invalid objects:\n\tb1 [bot:empty,bot:not_solid]\n"},
        {"mismatch with area only",
         json::array({{{"problem_type", "raytrace_mismatch"},
                       {"object_type", "comb"},
                       {"object_name", "m"},
                       {"sa_err_pct", 12.5}}}),
         0,
         "Raytrace validation: 0 passed, 1 failed, 0 skipped\n"
         "Raytrace mismatches (CSG raytracer disagrees with reference):\n"
         "\tm [comb]  SA_err=12.5%  VOL_err=N/A\n"},
        {"mismatch without measures",
         json::array({{{"problem_type", "raytrace_mismatch"}, {"object_name", "m"}}}), 0,
         "Raytrace validation: 0 passed, 1 failed, 0 skipped\n"
         "Raytrace mismatches (CSG raytracer disagrees with reference):\n\tm [?]\n"},
        {"passed and skipped listed only when verbose",
         json::array({{{"problem_type", "raytrace_ok"},
                       {"object_type", "primitive"},
                       {"object_name", "s"},
                       {"sa_err_pct", 1.0},
                       {"vol_err_pct", 2.0}},
                      {{"problem_type", "raytrace_skip"},
                       {"object_type", "primitive"},
                       {"object_name", "h"},
                       {"reason", "contains_unbounded_primitive"}}}),
         1,
         "Raytrace validation: 1 passed, 0 failed, 1 skipped\n"
         "Raytrace skipped objects:\n\th (contains_unbounded_primitive)\n"
         "Raytrace passing objects:\n\ts [primitive]  SA_err=1.00%  VOL_err=2.00%\n"},
        {"malformed records are left out",
         json::array({42, {{"problem_type", "missing_comb_ref"}},
                      {{"problem_type", "concave"}, {"object_name", "a"}}}),
         0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No database is needed: the summary works from the records and the verbosity alone.
        lint_data ld;
        ld.problems = c.problems;
        ld.verbosity = c.verbosity;
        struct zu_vls out;
        zu_vls_init(&out);
        // Takes in whatever the summary sends to the log, so that only the text written to out is
        // compared.
        LogCapture log;
        lint_summary(&out, ld);
        EXPECT_EQ(std::string(zu_vls_cstr(&out)), c.text);
        zu_vls_free(&out);
    }
}

}  // namespace
