// inside: the prompts for what is missing, the inside solid of every supported kind, and the
// refusals that leave the database unchanged.

#include <cmath>
#include <cstring>

#include <dbwrite/wdb.h>
#include <tracer/db5.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/part.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <zn/vmath.h>

#include "../../ged_mesh_cmds_private.h"
#include "../mesh_fixture.h"

namespace {

// Runs the inside command on solids of simple dimensions and compares the inside solid with
// lengths worked out by hand. Calls that lack words must answer with the next prompt and GED_MORE,
// and calls that cannot succeed must give their message and write nothing. ARB results are
// measured as distances from the outside faces, while the other kinds are read back as records and
// compared field by field. The last test hands damaged records straight to the internal function,
// past the database.
constexpr double kEps = 1e-9;

// Lengths that follow from plain arithmetic are compared within kEps. Corners found by
// intersecting or moving faces get the wider 1e-6.
class InsideTest : public MeshDbTest {
  protected:
    // The base class must set up first, because db_ is used right after it. The cube from 0 to 10
    // on each axis is there for all tests of this fixture.
    void SetUp() override {
        MeshDbTest::SetUp();
        db_.box("box", 0, 10);
    }
    // A copy of the record of the object, which must be of kind id.
    template <typename T> T record(const std::string &name, int id) {
        // The record is copied by value before it is freed, so a pointer member of the copy would
        // point at freed memory. It therefore suits kinds whose lengths and vectors lie in the
        // record itself. On a missing object or a wrong kind the test fails and gets a zeroed T.
        T out{};
        struct rt_db_internal intern;
        EXPECT_TRUE(exists(name)) << name;
        if (!exists(name)) return out;
        EXPECT_GE(rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr), 0);
        EXPECT_EQ(intern.idb_minor_type, id) << name;
        if (intern.idb_minor_type == id) out = *static_cast<T *>(intern.idb_ptr);
        rt_db_free_internal(&intern);
        return out;
    }
    // The points of an ARB object or the vertices of a BoT object.
    std::vector<std::array<double, 3>> points(const std::string &name) {
        // An object that is missing, unreadable or of another kind gives an empty list and no
        // failure, so callers check the size where it matters.
        std::vector<std::array<double, 3>> out;
        struct rt_db_internal intern;
        if (!exists(name) ||
            rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr) < 0)
            return out;
        if (intern.idb_minor_type == ID_ARB8) {
            auto *arb = static_cast<struct rt_arb_internal *>(intern.idb_ptr);
            // An ARB record has eight point slots whatever its shape, so a solid with fewer
            // corners gives some points more than once.
            for (auto &p : arb->pt) out.push_back({p[X], p[Y], p[Z]});
        } else if (intern.idb_minor_type == ID_BOT) {
            auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
            // BoT vertices are stored as one flat run of numbers: vertex i takes the places 3i, 3i
            // + 1 and 3i + 2.
            for (size_t i = 0; i < bot->num_vertices; i++)
                out.push_back({bot->vertices[3 * i], bot->vertices[3 * i + 1],
                               bot->vertices[3 * i + 2]});
        }
        rt_db_free_internal(&intern);
        return out;
    }
    // An RPC, RHC, EPA, EHY and ETO at (1, 2, 3), 10 high, named by their kinds.
    void plates_and_bodies() {
        // The lengths that the thicknesses are later taken from: B is 6 long with half width 3 for
        // the rpc and rhc, the radii are 5 and 3 for the epa and ehy, and the eto has radius 20
        // with a tube of 4 by 2.
        const point_t o = {1, 2, 3};
        const vect_t h = {0, 0, 10}, b = {0, 6, 0}, x = {1, 0, 0}, c = {4, 0, 0}, n = {0, 0, 1};
        ASSERT_EQ(mk_rpc(db_.wdbp(), "rpc", o, h, b, 3), 0);
        ASSERT_EQ(mk_rhc(db_.wdbp(), "rhc", o, h, b, 3, 2), 0);
        ASSERT_EQ(mk_epa(db_.wdbp(), "epa", o, h, x, 5, 3), 0);
        ASSERT_EQ(mk_ehy(db_.wdbp(), "ehy", o, h, x, 5, 3, 2), 0);
        ASSERT_EQ(mk_eto(db_.wdbp(), "eto", o, n, c, 20, 2), 0);
    }
    // Each call answers ret with its message alone and leaves no object called name.
    struct Call {
        std::vector<const char *> words;
        const char *message;
    };
    // The name is checked after each call, so a call that did write an object is caught at once
    // under its own message as trace.
    void expect_calls(const std::vector<Call> &calls, int ret, const char *name) {
        for (const Call &c : calls) {
            SCOPED_TRACE(c.message);
            EXPECT_EQ(run(c.words), ret);
            EXPECT_EQ(result(), c.message);
            EXPECT_FALSE(exists(name));
        }
    }
    // Every face of the outside ARB lies exactly its own thickness away from the nearest point
    // of the inside solid, and no point of the inside solid lies outside it.
    void expect_walls(const std::string &outside, const std::string &inside,
                      const std::vector<double> &th) {
        // th lists the thicknesses in the order in which the planes are computed, and may not have
        // more entries than the ARB has faces.
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, db_.lookup(outside), db_.dbip(), nullptr), 0);
        auto *arb = static_cast<struct rt_arb_internal *>(intern.idb_ptr);
        const int type = rt_arb_std_type(&intern, &tol_);
        plane_t planes[6];
        ASSERT_EQ(rt_arb_calc_planes(nullptr, arb, type, planes, &tol_), 0);
        point_t center;
        rt_arb_centroid(&center, &intern);
        const auto pts = points(inside);
        ASSERT_FALSE(pts.empty());
        for (size_t i = 0; i < th.size(); i++) {
            // A plane's normal may point either way, so the centroid decides the sign that makes
            // distances count inwards. For the cube's face x = 10 with normal +x, 10 > 5 gives +1,
            // and a point at x = 9 is 1 inside. With normal -x the sign is -1 and the distance is
            // 1 again.
            const double sign = planes[i][W] > VDOT(center, planes[i]) ? 1.0 : -1.0;
            double nearest = 1e30;
            // A point beyond the face would give a negative distance and pull the minimum below
            // the thickness, so this one value covers both claims.
            for (const auto &p : pts) {
                const double in = sign * (planes[i][W] - VDOT(p.data(), planes[i]));
                nearest = std::min(nearest, in);
            }
            EXPECT_NEAR(nearest, th[i], 1e-6) << "face " << i;
        }
        rt_db_free_internal(&intern);
    }
};

TEST_F(InsideTest, PromptsForWhatIsMissing) {
    // One solid is made for each family of prompts. The calls then stop at different places in the
    // list of thicknesses.
    const point_t o = {0, 0, 0};
    const vect_t z = {0, 0, 1}, h = {0, 0, 10}, x = {1, 0, 0}, b = {0, 5, 0};
    const vect_t sa = {5, 0, 0}, sb = {0, 5, 0};
    ASSERT_EQ(mk_tor(db_.wdbp(), "tor", o, z, 10, 2), 0);
    ASSERT_EQ(mk_rcc(db_.wdbp(), "rcc", o, h, 5), 0);
    ASSERT_EQ(mk_ell(db_.wdbp(), "ell", o, sa, sb, h), 0);
    ASSERT_EQ(mk_rpc(db_.wdbp(), "rpc", o, h, b, 3), 0);
    ASSERT_EQ(mk_epa(db_.wdbp(), "epa", o, h, x, 5, 3), 0);
    ASSERT_EQ(mk_particle(db_.wdbp(), "part", o, h, 2, 1), 0);
    const fastf_t pyramid[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 5, 10};
    ASSERT_EQ(mk_arb5(db_.wdbp(), "arb5", pyramid), 0);
    // The calls below leave out one or more words, and the prompt names the first one missing.
    // Three thicknesses for the cube lead to the fourth face, 2376, and five to the sixth, 3487.
    // The same three for arb5 lead to face 345, because faces are named by their corners.
    nmg_boxes("nbox", {{0, 10}});
    expect_calls({
        {{"inside"}, "Enter name of outside solid: "},
        {{"inside", "box"}, "Enter name of the inside solid: "},
        {{"inside", "box", "in"}, "Enter thickness for face 1234: "},
        {{"inside", "box", "in", "1", "1", "1"}, "Enter thickness for face 2376: "},
        {{"inside", "box", "in", "1", "1", "1", "1", "1"}, "Enter thickness for face 3487: "},
        {{"inside", "arb5", "in", "1", "1", "1"}, "Enter thickness for face 345: "},
        {{"inside", "tor", "in"}, "Enter desired thickness: "},
        {{"inside", "ell", "in"}, "Enter desired thickness: "},
        {{"inside", "rcc", "in", "1", "1"}, "Enter thickness for side: "},
        {{"inside", "rpc", "in"}, "Enter thickness for front plate (contains V): "},
        {{"inside", "rpc", "in", "1", "1", "1"}, "Enter thickness for body: "},
        {{"inside", "epa", "in", "1"}, "Enter thickness for body: "},
        {{"inside", "part", "in"}, "Enter thickness for body: "},
        {{"inside", "nbox", "in"}, "Enter thickness for shell: "},
    }, GED_MORE, "in");
}

TEST_F(InsideTest, ArbCubeWallsInLocalUnits) {
    // Six walls of 1 in the cube from 0 to 10 leave a cube from 1 to 9, so those are the two
    // values a coordinate may take.
    EXPECT_EQ(run({"inside", "box", "in", "1", "1", "1", "1", "1", "1"}), GED_OK);
    EXPECT_EQ(result(), "in");
    const auto pts = points("in");
    ASSERT_EQ(pts.size(), 8u);
    for (const auto &p : pts)
        for (double c : p) EXPECT_TRUE(std::fabs(c - 1) < kEps || std::fabs(c - 9) < kEps) << c;
    // the outside solid is unchanged
    expect_walls("box", "in", {1, 1, 1, 1, 1, 1});
    for (const auto &p : points("box"))
        for (double c : p) EXPECT_TRUE(std::fabs(c) < kEps || std::fabs(c - 10) < kEps) << c;

    // thicknesses are read in the database's units, each for its own face
    db_.dbip()->dbi_local2base = 10.0;
    // The two factors are inverses and must be changed together. With 10 base units to one local
    // unit, .05 means 0.5 in the stored geometry. The six thicknesses differ so that a value used
    // for the wrong face would fail.
    db_.dbip()->dbi_base2local = 0.1;
    EXPECT_EQ(run({"inside", "box", "cm", ".05", ".1", ".15", ".2", ".25", ".3"}), GED_OK);
    expect_walls("box", "cm", {0.5, 1, 1.5, 2, 2.5, 3});
}

TEST_F(InsideTest, EveryArbKind) {
    // The corners are x, y, z triples, so the four arrays hold 4, 5, 6 and 7 corners.
    const fastf_t tet[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10};
    const fastf_t pyramid[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 5, 10};
    const fastf_t wedge[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 2, 8, 5, 8, 8};
    const fastf_t seven[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0,
                             0, 10, 10, 10, 5, 5, 10, 10, 8};
    ASSERT_EQ(mk_arb4(db_.wdbp(), "a4", tet), 0);
    ASSERT_EQ(mk_arb5(db_.wdbp(), "a5", pyramid), 0);
    ASSERT_EQ(mk_arb6(db_.wdbp(), "a6", wedge), 0);
    ASSERT_EQ(mk_arb7(db_.wdbp(), "a7", seven), 0);
    // th holds the words of the command and walls the same thicknesses as numbers. kind is what
    // the inside solid is stored as: the seven-cornered solid comes back as a BoT, which is why
    // points() reads both kinds.
    struct Case {
        const char *outside;
        std::vector<const char *> th;
        std::vector<double> walls;
        int kind;
    };
    const Case cases[] = {
        {"a4", {"1", "0.5", "0.75", "0.25"}, {1, 0.5, 0.75, 0.25}, ID_ARB8},
        {"a5", {"1", "0.5", "0.5", "0.5", "0.5"}, {1, 0.5, 0.5, 0.5, 0.5}, ID_ARB8},
        {"a6", {"1", "0.5", "0.5", "0.25", "0.25"}, {1, 0.5, 0.5, 0.25, 0.25}, ID_ARB8},
        {"a7", {"1", "0.5", "0.25", "0.75", "1", "0.5"}, {1, 0.5, 0.25, 0.75, 1, 0.5}, ID_BOT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outside);
        // The string has to live as long as words, which holds a bare pointer to its characters.
        const std::string name = std::string(c.outside) + ".in";
        std::vector<const char *> words = {"inside", c.outside, name.c_str()};
        words.insert(words.end(), c.th.begin(), c.th.end());
        // ASSERT stops here on a failure, because the lookup below dereferences the object that
        // this call should have made.
        ASSERT_EQ(run(words), GED_OK) << result();
        EXPECT_EQ(result(), name);
        EXPECT_EQ(db_.lookup(name)->d_minor_type, c.kind);
        expect_walls(c.outside, name, c.walls);
    }

    // walls that meet or pass each other leave no solid
    expect_calls({
        {{"inside", "box", "r", "6", "6", "6", "6", "6", "6"}, "cannot find inside arb\n"},
        {{"inside", "box", "r", "5", "5", "5", "5", "5", "5"}, "cannot find inside arb\n"},
        {{"inside", "a4", "r", "1", "1", "5", "1"}, "cannot find inside arb\n"},
        {{"inside", "a7", "r", "7", "1", "0.5", "0.25", "0.75", "1"},
         "Could not find coordinates for inside arb7\n"},
        // Found by fuzzing: thin walls that squeeze an edge of the wedge's sloped corner away
        // ended the process in the mesh's vertex solver.
        {{"inside", "a7", "r", "1", "1.2", "0.2", "0.25", "0.75", "1"},
         "Could not find coordinates for inside arb7\n"},
        // Found by fuzzing: a wall moved so far out that the vertex solver joined corners and
        // freed vertices that were still to be solved, which ended the process.
        {{"inside", "a7", "r", "1", "0", "0", "0", "0", "-1e30"},
         "Could not find coordinates for inside arb7\n"},
    }, GED_ERROR, "r");
}

TEST_F(InsideTest, ConeWalls) {
    const point_t o = {0, 0, 0};
    const vect_t h = {0, 0, 10}, a = {5, 0, 0}, bv = {0, 5, 0}, c = {2, 0, 0}, d = {0, 2, 0};
    const vect_t c_small = {0.5, 0, 0}, d_small = {0, 0.5, 0};
    // Three shapes of height 10 and base radius 5: a cylinder, a cone with top radius 2, and one
    // whose top radius of 0.5 is smaller than the wall it will get.
    ASSERT_EQ(mk_rcc(db_.wdbp(), "rcc", o, h, 5), 0);
    ASSERT_EQ(mk_tgc(db_.wdbp(), "trc", o, h, a, bv, c, d), 0);
    ASSERT_EQ(mk_tgc(db_.wdbp(), "sharp", o, h, a, bv, c_small, d_small), 0);

    // a cylinder: every wall exactly its thickness
    ASSERT_EQ(run({"inside", "rcc", "c1", "1", "2", "1.5"}), GED_OK);
    auto t = record<struct rt_tgc_internal>("c1", ID_TGC);
    EXPECT_VEC3(t.V, 0, 0, 1);
    EXPECT_VEC3(t.H, 0, 0, 7);
    for (const fastf_t *v : {t.A, t.B, t.C, t.D}) EXPECT_NEAR(MAGNITUDE(v), 3.5, kEps);

    // a cone: the side moves along its slant, so the radii lose more than the thickness
    ASSERT_EQ(run({"inside", "trc", "c2", "0", "0", "1"}), GED_OK);
    t = record<struct rt_tgc_internal>("c2", ID_TGC);
    // The radius shrinks by the thickness times slant length over height. It narrows by 3 over a
    // height of 10, so the slant is sqrt(9 + 100) and k is about 1.044, leaving radii of about
    // 3.956 and 0.956.
    const double k = std::sqrt(109.0) / 10.0;
    EXPECT_VEC3(t.V, 0, 0, 0);
    EXPECT_VEC3(t.H, 0, 0, 10);
    EXPECT_NEAR(MAGNITUDE(t.A), 5 - k, kEps);
    EXPECT_NEAR(MAGNITUDE(t.C), 2 - k, kEps);

    // a side wall thicker than the top radius closes the cone to a point below the top
    ASSERT_EQ(run({"inside", "sharp", "c3", "0", "0", "1"}), GED_OK);
    t = record<struct rt_tgc_internal>("c3", ID_TGC);
    // The same ratio in another form, for a radius that falls by 4.5 over a height of 10: ka is
    // about 1.097. The top radius would become 0.5 - 1.097, below zero, so the cone has to end
    // earlier.
    const double ka = 1.0 / std::sqrt(1.0 - 4.5 * 4.5 / (4.5 * 4.5 + 100.0));
    // The share of the height at which the moved side reaches the axis: (5 - 1.097) / 4.5 is about
    // 0.867, so the new height is about 8.67.
    const double m = (5.0 - ka) / 4.5;
    EXPECT_NEAR(MAGNITUDE(t.H), 10 * m, 1e-9);
    EXPECT_NEAR(MAGNITUDE(t.A), 5 - ka, 1e-9);
    // The top radii are compared with a tiny bound, so a top that is nearly but not exactly a
    // point is accepted.
    EXPECT_LT(MAGNITUDE(t.C), 1e-30);
    EXPECT_LT(MAGNITUDE(t.D), 1e-30);

    // Both limits are exclusive: 5 + 5 uses up the height of 10, and a side of 5 uses up the
    // radius.
    expect_calls({
        {{"inside", "rcc", "r", "5", "5", "0"}, "TGC shorter than base and top thicknesses\n"},
        {{"inside", "rcc", "r", "1", "1", "5"}, "Side thickness too large\n"},
    }, GED_ERROR, "r");
}

TEST_F(InsideTest, EllipsoidAndTorus) {
    const point_t o = {0, 0, 0};
    const vect_t a = {10, 0, 0}, b = {0, 20, 0}, c = {0, 0, 30}, z = {0, 0, 1};
    ASSERT_EQ(mk_ell(db_.wdbp(), "ell", o, a, b, c), 0);
    // ellb has the lengths 20 and 10 the other way round, so that its A is long enough and the
    // check of B is the one that refuses.
    ASSERT_EQ(mk_ell(db_.wdbp(), "ellb", o, b, a, c), 0);
    ASSERT_EQ(mk_tor(db_.wdbp(), "tor", o, z, 10, 2), 0);

    EXPECT_EQ(run({"inside", "ell", "e1", "10"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Magnitude of ell->a (10.00) is too small for an inside thickness of 10.00 \n");
    EXPECT_EQ(run({"inside", "ellb", "e1", "10"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Magnitude of ell->b (10.00) is too small for an inside thickness of 10.00 \n");
    EXPECT_FALSE(exists("e1"));
    // Just under the shortest axis still works: each semi-axis loses 9.99, which leaves 0.01,
    // 10.01 and 20.01.
    ASSERT_EQ(run({"inside", "ell", "e1", "9.99"}), GED_OK);
    auto e = record<struct rt_ell_internal>("e1", ID_ELL);
    EXPECT_VEC3(e.A, 0.01, 0, 0);
    EXPECT_VEC3(e.B, 0, 10.01, 0);
    EXPECT_VEC3(e.C, 0, 0, 20.01);

    struct Case {
        const char *th;
        int ret;
        const char *message;
        double r_h;
    };
    // The tube radius becomes 2 minus the thickness, and a negative thickness makes it larger. At
    // 2 nothing is left. At -8 the tube is 10, equal to the main radius and still accepted, while
    // -8.02 gives 10.02 and is refused.
    const Case cases[] = {
        {"2", GED_ERROR, "cannot do: r2 <= 0\n", 0},
        {"-8.02", GED_ERROR, "cannot do: r2 > r1\n", 0},
        {"-8", GED_OK, "t", 10},
        {"0", GED_OK, "t", 2},
        {"0.5", GED_OK, "t", 1.5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.th);
        EXPECT_EQ(run({"inside", "tor", "t", k.th}), k.ret);
        EXPECT_EQ(result(), k.message);
        // A refused case has no record to read, so the loop moves on once it has seen that nothing
        // was written.
        if (k.ret != GED_OK) {
            EXPECT_FALSE(exists("t"));
            continue;
        }
        auto t = record<struct rt_tor_internal>("t", ID_TOR);
        EXPECT_NEAR(t.r_h, k.r_h, kEps);
        EXPECT_NEAR(t.r_a, 10, kEps);
        // The name has to be free again for the next case, because inside refuses a name that
        // exists.
        ASSERT_EQ(run({"kill", "t"}), GED_OK);
    }
}

TEST_F(InsideTest, PlatesAndBodies) {
    plates_and_bodies();
    const point_t o = {1, 2, 3};
    const vect_t h = {0, 0, 10};
    ASSERT_EQ(mk_particle(db_.wdbp(), "part", o, h, 2, 1), 0);

    // The order is front, back, top plate, body. The front plate moves V from z = 3 to 4, and H is
    // 10 - 1 - 2 = 7. The top plate moves V from y = 2 to 2.5, B is 6 - 0.5 - 0.25 = 5.25, and r
    // is 3 - 0.25 = 2.75.
    ASSERT_EQ(run({"inside", "rpc", "rpc.in", "1", "2", "0.5", "0.25"}), GED_OK);
    auto rp = record<struct rt_rpc_internal>("rpc.in", ID_RPC);
    EXPECT_VEC3(rp.V, 1, 2.5, 4);
    EXPECT_VEC3(rp.H, 0, 0, 7);
    EXPECT_VEC3(rp.B, 0, 5.25, 0);
    EXPECT_NEAR(rp.r, 2.75, kEps);

    ASSERT_EQ(run({"inside", "rhc", "rhc.in", "1", "2", "0.5", "0.25"}), GED_OK);
    auto rh = record<struct rt_rhc_internal>("rhc.in", ID_RHC);
    EXPECT_VEC3(rh.V, 1, 2.5, 4);
    EXPECT_VEC3(rh.B, 0, 5.25, 0);
    EXPECT_NEAR(rh.r, 2.75, kEps);
    // c is left as it was, although the other lengths of the rhc shrink.
    EXPECT_NEAR(rh.c, 2, kEps);

    // The plate at V takes 1 and the body 0.5. V rises to z = 4, H loses both and becomes 8.5, and
    // the two radii lose the body thickness alone.
    ASSERT_EQ(run({"inside", "epa", "epa.in", "1", "0.5"}), GED_OK);
    auto ep = record<struct rt_epa_internal>("epa.in", ID_EPA);
    EXPECT_VEC3(ep.V, 1, 2, 4);
    EXPECT_VEC3(ep.H, 0, 0, 8.5);
    EXPECT_NEAR(ep.r_1, 4.5, kEps);
    EXPECT_NEAR(ep.r_2, 2.5, kEps);

    ASSERT_EQ(run({"inside", "ehy", "ehy.in", "1", "0.5"}), GED_OK);
    auto eh = record<struct rt_ehy_internal>("ehy.in", ID_EHY);
    EXPECT_VEC3(eh.H, 0, 0, 8.5);
    EXPECT_NEAR(eh.r_2, 2.5, kEps);
    EXPECT_NEAR(eh.c, 2, kEps);

    // A single thickness shortens both C, from 4 to 3.5, and r_d, from 2 to 1.5. The main radius r
    // stays.
    ASSERT_EQ(run({"inside", "eto", "eto.in", "0.5"}), GED_OK);
    auto et = record<struct rt_eto_internal>("eto.in", ID_ETO);
    EXPECT_VEC3(et.C, 3.5, 0, 0);
    EXPECT_NEAR(et.r_d, 1.5, kEps);
    EXPECT_NEAR(et.r, 20, kEps);

    // Both end radii lose the same 0.5, so the smaller one, 1, sets the limit for the refusal
    // below.
    ASSERT_EQ(run({"inside", "part", "part.in", "0.5"}), GED_OK);
    auto p = record<struct rt_part_internal>("part.in", ID_PARTICLE);
    EXPECT_NEAR(p.part_vrad, 1.5, kEps);
    EXPECT_NEAR(p.part_hrad, 0.5, kEps);
    // a thickness that reaches the smaller radius is refused without a word
    EXPECT_EQ(run({"inside", "part", "part.no", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(exists("part.no"));
}

// Walls past the solid's own size would store negative lengths that no reader takes back: each
// is refused with its message and nothing is written.
TEST_F(InsideTest, PlatesAndBodiesPastTheSolidRefused) {
    // The refused sums mostly land exactly on a limit: 6 + 4 is the height of the rpc, 5 + 1 the
    // length of its B, 9 + 1 the height of the epa, and 3 and 2 are the smaller radius of the epa
    // and the r_d of the eto. A length of zero is thus refused like a negative one.
    plates_and_bodies();
    expect_calls({
        {{"inside", "rpc", "in", "6", "4", "0", "0"}, "Front and back plate thicknesses too large\n"},
        {{"inside", "rhc", "in", "0", "12", "0", "0"}, "Front and back plate thicknesses too large\n"},
        {{"inside", "rpc", "in", "0", "0", "5", "1"}, "Top plate and body thicknesses too large\n"},
        {{"inside", "rhc", "in", "0", "0", "0", "3"}, "Body thickness too large\n"},
        {{"inside", "epa", "in", "9", "1"}, "Top plate and body thicknesses too large\n"},
        {{"inside", "epa", "in", "0", "3"}, "Body thickness too large\n"},
        {{"inside", "ehy", "in", "0", "4"}, "Body thickness too large\n"},
        {{"inside", "eto", "in", "2"}, "Body thickness too large\n"},
        {{"inside", "eto", "in", "30"}, "Body thickness too large\n"},
    }, GED_ERROR, "in");
    // Thin walls still make a solid that reads back.
    ASSERT_EQ(run({"inside", "rpc", "rpc.in", "4.9", "5", "2.9", "2.9"}), GED_OK) << result();
    // These walls leave a height of 10 - 9.9 = 0.1, a B of 6 - 5.8 = 0.2 and r = 3 - 2.9 = 0.1,
    // which is small but still accepted.
    EXPECT_NEAR(record<struct rt_rpc_internal>("rpc.in", ID_RPC).r, 0.1, kEps);
}

// Walls that leave a length too small to store are refused as well, whatever the kind: no
// object is written that its reader would not take back.
TEST_F(InsideTest, SolidThatWouldNotReadBackRefused) {
    const point_t o = {0, 0, 0};
    const vect_t h = {0, 0, 10}, b = {0, 6, 0};
    ASSERT_EQ(mk_rpc(db_.wdbp(), "rpc", o, h, b, 3), 0);
    // The plates add up to just under 10, so the height left is about 1e-10. It is above zero and
    // gets past the check of the sum, and the general refusal has to catch it.
    EXPECT_EQ(run({"inside", "rpc", "in", "5", "4.9999999999", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "inside: the thicknesses leave no valid rpc, aborting\n");
    EXPECT_FALSE(exists("in"));
}

TEST_F(InsideTest, NmgShellOffsetInwards) {
    nmg_boxes("nbox", {{0, 10}});
    ASSERT_EQ(run({"inside", "nbox", "nin", "1"}), GED_OK);
    EXPECT_EQ(result(), "nin");
    struct rt_db_internal intern;
    // m points into the record held by intern, so intern is freed after the last use of the
    // vertices.
    struct model *m = model("nin", &intern);
    ASSERT_NE(m, nullptr);
    // nmg_vertex_tabulate sets up the table itself, so it needs no initialization here. The table
    // lists a vertex once however many faces share it, so a cube gives 8. It holds pointers, and
    // freeing it leaves the vertices alone.
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &m->magic, &rt_vlfree);
    EXPECT_EQ(verts.count, 8);
    for (int64_t i = 0; i < verts.count; i++) {
        const auto *v = static_cast<struct vertex *>(ZU_PTBL_GET(&verts, i));
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(std::fabs(v->vg_p->coord[k] - 1) < 1e-6 ||
                        std::fabs(v->vg_p->coord[k] - 9) < 1e-6)
                << v->vg_p->coord[k];
    }
    zu_ptbl_free(&verts);
    rt_db_free_internal(&intern);
    // The outside object must still have its six faces, since the shell that was moved inwards is
    // stored under the new name.
    EXPECT_EQ(kids("nbox").faces, 6);

    // a wall of half the cube's width or more leaves nothing inside, and does not fold the
    // faces onto each other
    for (const char *th : {"5", "7"}) {
        SCOPED_TRACE(th);
        EXPECT_EQ(run({"inside", "nbox", "gone", th}), GED_ERROR);
        EXPECT_EQ(result(), "No inside created\n");
        EXPECT_FALSE(exists("gone"));
    }
    // Just below the limit a cube 0.2 wide remains, so the refusal must not start too early.
    ASSERT_EQ(run({"inside", "nbox", "thin", "4.9"}), GED_OK);

    // A new model without any region has no shell to move, and gets the same message as walls that
    // are too thick.
    ASSERT_EQ(mk_nmg(db_.wdbp(), "empty", nmg_mm()), 0);
    EXPECT_EQ(run({"inside", "empty", "ein", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "No inside created\n");
    EXPECT_FALSE(exists("ein"));
}

TEST_F(InsideTest, Refusals) {
    // A unit sphere exported under ID_SPH, a kind that inside does not support. Its record is the
    // ellipsoid's, so the magic and the three semi-axes are filled in by hand.
    auto *sph = static_cast<struct rt_ell_internal *>(
        zu_calloc(1, sizeof(struct rt_ell_internal), "sph"));
    sph->magic = RT_ELL_INTERNAL_MAGIC;
    VSET(sph->A, 1, 0, 0);
    VSET(sph->B, 0, 1, 0);
    VSET(sph->C, 0, 0, 1);
    ASSERT_EQ(wdb_export(db_.wdbp(), "s", sph, ID_SPH, 1.0), 0);
    const float samples[4] = {1, 2, 3, 4};
    // a float object's minor type is a primitive id (that of the TGC): it is not taken for one
    ASSERT_EQ(mk_binunif(db_.wdbp(), "floats", samples, 0, 4), 0);
    // The kind is judged before the numbers, so the sphere with nan is reported for its kind.
    // 1e3058 is beyond the range of a double and is refused like inf. It stands in last place, so
    // the last thickness is checked as well as those before it.
    expect_calls({
        {{"inside", "nosuch"}, "inside: nosuch not found"},
        {{"inside", "box", "box"}, "inside: box already exists.\n"},
        {{"inside", "s", "in", "1"}, "Cannot find inside for 'ID_SPH' solid\n"},
        {{"inside", "floats", "in", "1", "1", "1"}, "Cannot find inside for 'ID_BINUNIF' solid\n"},
        {{"inside", "box", "in", "1", "1", "inf", "1", "1", "1"},
         "inside: thickness inf is not a finite number\n"},
        {{"inside", "box", "in", "1", "1", "1", "1", "1", "1e3058"},
         "inside: thickness 1e3058 is not a finite number\n"},
        {{"inside", "s", "in", "nan"}, "Cannot find inside for 'ID_SPH' solid\n"},
        {{"inside", "box", "in", "nan", "1", "1", "1", "1", "1"},
         "inside: thickness nan is not a finite number\n"},
    }, GED_ERROR, "in");
    // The call itself is complete and would succeed, so the flag alone causes the refusal.
    ctx_->get()->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"inside", "box", "in", "1", "1", "1", "1", "1", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    ctx_->get()->dbip->dbi_read_only = 0;
}

TEST_F(InsideTest, BadArbRefusedBeforeAnyPrompt) {
    // two faces of this ARB8 fold onto a line: no plane can be made of them
    const fastf_t flat[] = {0, 0, 0, 10, 0, 0, 10, 0, 0, 0, 0, 0,
                            0, 0, 10, 10, 0, 10, 10, 0, 10, 0, 0, 10};
    ASSERT_EQ(mk_arb8(db_.wdbp(), "flat", flat), 0);
    // With just the outside name a good solid would lead to the prompt for the inside name. Here
    // the faces are checked first, so the user is not asked for more words in vain.
    EXPECT_EQ(run({"inside", "flat"}), GED_ERROR);
    EXPECT_NE(result().find("flat"), std::string::npos) << result();
    EXPECT_EQ(result().find("Enter"), std::string::npos) << result();
}

TEST(InsideV4Test, LongNamesRefused) {
    // The fixture is not used here because the database has to be created in format version 4.
    TempFolder folder;
    const std::string path = folder.file("v4.g");
    struct rt_wdb *wdbp = wdb_fopen_v(path.c_str(), 4);
    ASSERT_NE(wdbp, nullptr);
    const point_t lo = {0, 0, 0}, hi = {10, 10, 10};
    ASSERT_EQ(mk_rpp(wdbp, "box", lo, hi), 0);
    Context ctx(wdbp->wdb_dbip);
    // 17 characters are refused before any thickness is asked for. The 16 below are accepted, so
    // that call goes on to the first thickness prompt and returns GED_MORE.
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"inside", "box", "a_name_of_17_char"}), GED_ERROR);
    EXPECT_EQ(ctx.result(), "Database version 4 names are limited to 16 characters\n");
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"inside", "box", "a_name_of_16_chr"}), GED_MORE);
    db_close(wdbp->wdb_dbip);
}

// The records of the supported kinds are checked before they are changed.
TEST_F(InsideTest, WrongRecordMagicIsFatal) {
    // The threadsafe style runs the test binary again for each expected death instead of just
    // forking the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // id picks the branch by kind, and name is the text that the dying process must print, so a
    // death for another reason does not pass.
    struct Case {
        int id;
        const char *name;
    };
    const Case cases[] = {
        {ID_ARB8, "rt_arb_internal"}, {ID_TGC, "rt_tgc_internal"}, {ID_ELL, "rt_ell_internal"},
        {ID_TOR, "rt_tor_internal"},  {ID_PARTICLE, "rt_part_internal"},
        {ID_RPC, "rt_rpc_internal"},  {ID_RHC, "rt_rhc_internal"}, {ID_EPA, "rt_epa_internal"},
        {ID_EHY, "rt_ehy_internal"},  {ID_ETO, "rt_eto_internal"}, {ID_NMG, "model"},
    };
    // Six thicknesses are given so that the call does not stop at a prompt for want of words,
    // whichever kind the case names.
    const char *argv[] = {"inside", "box", "in", "1", "1", "1", "1", "1", "1"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Just the first word is set, where the record's magic is expected, and it matches none of
        // the kinds. The buffer is on the stack, so it must never be freed as a record. The call
        // dies in the child process, and this one leaves junk as it is.
        uint32_t junk[64] = {0x1234};
        struct rt_db_internal intern;
        // The container is valid here, so the check that fails is the one on the record inside it.
        RT_DB_INTERNAL_INIT(&intern);
        intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
        intern.idb_minor_type = c.id;
        intern.idb_ptr = junk;
        EXPECT_DEATH(ged_inside_internal(ctx_->get(), &intern, 9, argv, 2, "box"), c.name);
    }
    struct rt_db_internal bad;
    // Here the container itself is zeroed and has no valid magic, so the death must name
    // rt_db_internal and not one of the kinds.
    memset(&bad, 0, sizeof(bad));
    EXPECT_DEATH(ged_inside_internal(ctx_->get(), &bad, 9, argv, 2, "box"), "rt_db_internal");
}

}  // namespace
