// B-rep tessellation against the primitives' own: a sphere, a torus and a capped extrusion made
// B-reps, tessellated at the same tolerances as the primitives of the same solids, come no
// further from the exact volume than those do, and come out closed.

#include <brepkit/arc_curve.h>
#include <brepkit/brep.h>
#include <brepkit/extrusion.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/tor.h>
#include <zn/vmath.h>

#include <functional>
#include <memory>
#include <string>

#include "brep_fixture.h"
#include "ell_fixture.h"
#include "mesh_survey.h"
#include "tgc_fixture.h"
#include "toroidal_fixture.h"

using brep_test::BrepObject;

namespace {

// A torus record as an import makes it (its in-plane axes derived through the matrix slot).
class Tor : public toroidal_fixture::Obj<rt_tor_internal> {
  public:
    Tor(const point_t v, double r_a, double r_h) : Obj(ID_TOR, RT_TOR_INTERNAL_MAGIC) {
        VMOVE(rec()->v, v);
        VSET(rec()->h, 0, 0, 1);
        rec()->r_a = r_a;
        rec()->r_h = r_h;
        const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        rt_tor_mat(&ip, idn, &ip);
    }
};

struct Tessellated {
    bool made = false;
    Mesh mesh;
};

// The region that the object's own tessellation makes at the tolerances, surveyed.
Tessellated tessellate(rt_db_internal *ip, const zg_tess_tol &ttol) {
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    Tessellated out;
    out.made = ip->idb_functab->ft_tessellate(&r, m, ip, &ttol, &tol) == 0 && r;
    if (out.made) out.mesh = survey(r);
    nmg_km(m);
    return out;
}

// The B-rep of a primitive, through the primitive's own row.
ON_Brep *brep_of(rt_db_internal *ip) {
    const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    ON_Brep *b = ON_Brep::New();
    ip->idb_functab->ft_brep(&b, ip, &tol);
    return b;
}

// The closed B-rep of a circle of radius r about the z axis extruded from z = 0 to z = h, as a
// 3dm file's extrusion object comes in.
ON_Brep *extruded_circle(double r, double h) {
    ON_Extrusion e;
    if (!e.SetPathAndUp(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, h), ON_3dVector(0, 1, 0)) ||
        !e.SetOuterProfile(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 0, 0), r)), true))
        return nullptr;
    return e.BrepForm();
}

zg_tess_tol tolerances(double abs, double rel, double norm) {
    zg_tess_tol t;
    memset(&t, 0, sizeof(t));
    t.magic = ZG_TESS_TOL_MAGIC;
    t.abs = abs;
    t.rel = rel;
    t.norm = norm;
    return t;
}

// At the default tolerances (relative 0.01) the B-rep tessellation left a sphere 29 % small, a
// torus 18 % and an extruded circle 8 to 11 %, where the primitives come within 4 %, 5 % and
// 1.2 %: its edges and faces were not divided by how far they strayed from the surfaces, nor by
// how far their normals turned. The finer tolerances must tighten it as they tighten the
// primitives'.
TEST(BrepTess, SolidsComeNoFurtherFromTheirVolumesThanThePrimitivesOfTheSameSolids) {
    Ell sphere({5, -3, 7}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, ID_SPH);
    const point_t torus_centre = {-4, 2, 1};
    Tor torus(torus_centre, 20, 5);
    Tgc cylinder({0, 0, 0}, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
    struct Solid {
        const char *name;
        rt_db_internal *csg;
        std::function<ON_Brep *()> brep;
        double volume;
    };
    const Solid solids[] = {
        {"sphere", &sphere.ip, [&] { return brep_of(&sphere.ip); }, 4.0 / 3.0 * M_PI * 1000},
        {"torus", &torus.ip, [&] { return brep_of(&torus.ip); }, 2 * M_PI * M_PI * 20 * 25},
        {"extruded circle", &cylinder.ip, [] { return extruded_circle(1, 5); }, M_PI * 5},
    };
    struct Tolerances {
        const char *name;
        zg_tess_tol ttol;
    };
    const Tolerances sets[] = {
        {"default", tolerances(0, 0.01, 0)},
        {"abs 0.05, rel 0.001", tolerances(0.05, 0.001, 0)},
        {"normals within 10 degrees", tolerances(0, 0.01, 10 * M_PI / 180)},
    };
    for (const Solid &s : solids) {
        for (const Tolerances &t : sets) {
            SCOPED_TRACE(std::string(s.name) + ", " + t.name);
            const Tessellated prim = tessellate(s.csg, t.ttol);
            ASSERT_TRUE(prim.made);
            BrepObject b(s.brep());
            ASSERT_NE(b.brep(), nullptr);
            const Tessellated mesh = tessellate(&b.ip, t.ttol);
            ASSERT_TRUE(mesh.made);
            EXPECT_EQ(mesh.mesh.odd_edges, 0);
            const double prim_err = fabs(prim.mesh.volume - s.volume) / s.volume;
            const double brep_err = fabs(mesh.mesh.volume - s.volume) / s.volume;
            EXPECT_LE(brep_err, prim_err) << "B-rep " << mesh.mesh.volume << " ("
                                          << mesh.mesh.face_sizes.size() << " faces), primitive "
                                          << prim.mesh.volume << " ("
                                          << prim.mesh.face_sizes.size() << " faces), exact "
                                          << s.volume;
        }
    }
}

}  // namespace
