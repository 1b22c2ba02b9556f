// Ellipsoid meshes: a faceted shell of latitude strips on the unit sphere carried onto the
// ellipsoid, and one face carrying the ellipsoid's exact rational NURBS surface.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <string.h>

#include <cmath>
#include <vector>

#include "../nurb_face_private.h"
#include "../tess_floor_private.h"
#include "../use_normals_private.h"

namespace {

// The record's axes as the mesh builders need them.
struct Axes {
    double mag[3];  // |A|, |B|, |C|
    vect_t unit[3];
};

// Checks the axes of `eip` for the builder named in `who` ("rt_ell_tess():  " and the like):
// -2 for an axis shorter than the distance tolerance, -3 for two axes further from perpendicular
// than it allows, else 0 with `ax` filled. A left-handed record has its C negated, in the record
// too, so that the mesh faces outward.
int check_axes(const char *who, rt_ell_internal *eip, const zn_tol *tol, Axes *ax) {
    const fastf_t *axis[3] = {eip->A, eip->B, eip->C};
    for (int i = 0; i < 3; i++) {
        const double magsq = MAGSQ(axis[i]);
        if (magsq < tol->dist_sq) {
            zu_log("%szero length A, B, or C vector\n", who);
            return -2;
        }
        // An axis whose squared length overflows would scale to a zero unit vector and pass
        // the perpendicularity checks below.
        if (!std::isfinite(magsq)) {
            zu_log("%sA, B, or C vector too long\n", who);
            return -2;
        }
        ax->mag[i] = sqrt(magsq);
        VSCALE(ax->unit[i], axis[i], 1.0 / ax->mag[i]);
    }
    static const int kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    static const char kNames[] = "ABC";
    for (const auto &pair : kPairs) {
        const double f = VDOT(ax->unit[pair[0]], ax->unit[pair[1]]);
        if (!NEAR_ZERO(f, tol->dist)) {
            zu_log("%s%c not perpendicular to %c, f=%f\n", who, kNames[pair[0]], kNames[pair[1]],
                   f);
            return -3;
        }
    }
    vect_t ab;
    VCROSS(ab, ax->unit[0], ax->unit[1]);
    if (VDOT(ab, ax->unit[2]) < 0.0) {
        VREVERSE(eip->C, eip->C);
        VREVERSE(ax->unit[2], ax->unit[2]);
    }
    return 0;
}

rt_ell_internal *record_of(rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    return eip;
}

// The number of strips per hemisphere for the tolerances, at least 2.
int strips_per_hemisphere(const Axes &ax, const zg_tess_tol *ttol) {
    const double radius = fmax(ax.mag[0], fmax(ax.mag[1], ax.mag[2]));
    const bool rel_ok = ttol->rel > 0.0 && ttol->rel < 1.0;
    double dtol;
    if (ttol->abs > 0.0 && (!rel_ok || ttol->abs < ttol->rel))
        dtol = ttol->abs;
    else
        dtol = radius * (rel_ok ? ttol->rel : 0.1);

    fastf_t ntol = M_PI;  // only the distance is clamped here
    rt_prim_tess_tol_clamp(&dtol, &ntol, 2.0 * radius);
    if (dtol > radius) dtol = radius;

    // The angle between neighbouring rings, bounded by the normal tolerance and kept above the
    // step whose chord is the smallest useful length.
    double theta = 2.0 * acos(1.0 - dtol / radius);
    if (ttol->norm > 0.0) theta = fmin(theta, fmax(ttol->norm, prim::min_norm_tol()));
    const double size = 2.0 * radius;
    const double m = (size > SMALL_FASTF && size < 1.0) ? 0.01 * size : rt_prim_min_abs_tol();
    theta = fmax(theta, 2.0 * asin(fmin(fmax(m, 5.0e-4) / size, 1.0)));

    const int n = (int)(M_PI_2 / theta + 0.999);
    return n < 2 ? 2 : n;
}

// One latitude ring of the unit sphere and the faces it owns.
struct Strip {
    int per_quadrant = 0;
    std::vector<vertex *> verts;
    std::vector<fastf_t> normals;  // three per vertex
    std::vector<faceuse *> faces;
};

// The latitude strips of a tessellation with n strips per hemisphere: 2n + 1 rings from the
// north pole (+C) to the south pole.
class StripMesh {
  public:
    explicit StripMesh(int n) : n_(n), strips_(2 * n + 1) {
        for (int i = 0; i <= 2 * n; i++) {
            const int k = i <= n ? i : 2 * n - i;
            Strip &s = strips_[i];
            s.per_quadrant = k;
            const size_t count = k == 0 ? 1 : 4 * (size_t)k;
            s.verts.assign(count, nullptr);
            s.normals.resize(3 * count);
            s.faces.reserve(k == n ? 0 : (k == 0 ? 4 : 8 * (size_t)k + 4));
        }
    }

    // Makes every triangle in `s`; false when a face cannot be made.
    bool make_faces(shell *s);

    // Places the vertices with the point map `p` about `centre` and gives them the normals of
    // the normal map `q`.
    void place(const mat_t p, const mat_t q, const point_t centre);

    // Gives every face its plane; false when one has none.
    bool planes(const zn_tol *tol);

    // Gives every use of a vertex in a face the vertex's normal, reversed in opposite faceuses.
    void use_normals();

  private:
    vertex **slot(int strip, int index) {
        Strip &s = strips_[strip];
        const int count = (int)s.verts.size();
        return &s.verts[((index % count) + count) % count];
    }

    bool triangle(shell *s, Strip &owner, vertex **a, vertex **b, vertex **c) {
        vertex **slots[3] = {a, b, c};
        faceuse *fu = nmg_cmface(s, slots, 3);
        if (!fu) return false;
        owner.faces.push_back(fu);
        return true;
    }

    int n_;
    std::vector<Strip> strips_;
};

// Every triangle runs counter-clockwise seen from outside, so that the planes that the faces get
// from their loops point out of the solid.
bool StripMesh::make_faces(shell *s) {
    for (int q = 0; q < 4; q++) {
        // Northern half: each strip against the smaller one nearer the north pole.
        for (int i = 1; i <= n_; i++) {
            const int big = q * i, small = q * (i - 1);
            Strip &owner = strips_[i - 1];
            for (int j = 0; j < i; j++) {
                if (!triangle(s, owner, slot(i, big + j), slot(i, big + j + 1),
                              slot(i - 1, small + j)))
                    return false;
                if (j < i - 1 && !triangle(s, owner, slot(i, big + j + 1),
                                           slot(i - 1, small + j + 1), slot(i - 1, small + j)))
                    return false;
            }
        }
        // Southern half: each strip against the smaller one nearer the south pole.
        for (int i = n_; i < 2 * n_; i++) {
            const int nc = strips_[i].per_quadrant, nn = strips_[i + 1].per_quadrant;
            const int cur = q * nc, next = q * nn;
            Strip &owner = strips_[i + 1];
            for (int j = 0; j < nc; j++) {
                if (!triangle(s, owner, slot(i, cur + j), slot(i + 1, next + j),
                              slot(i, cur + j + 1)))
                    return false;
                if (j < nc - 1 && !triangle(s, owner, slot(i, cur + j + 1), slot(i + 1, next + j),
                                            slot(i + 1, next + j + 1)))
                    return false;
            }
        }
    }
    return true;
}

void StripMesh::place(const mat_t p, const mat_t q, const point_t centre) {
    const int rings = 2 * n_;
    for (int m = 0; m <= rings; m++) {
        Strip &s = strips_[m];
        const double alpha = m * M_PI / rings;
        const int count = (int)s.verts.size();
        for (int k = 0; k < count; k++) {
            const double beta = k * 2.0 * M_PI / count;
            const point_t u = {sin(alpha) * cos(beta), sin(alpha) * sin(beta), cos(alpha)};
            point_t off, pos;
            MAT4X3PNT(off, p, u);
            VADD2(pos, centre, off);
            if (s.verts[k]) nmg_vertex_gv(s.verts[k], pos);
            fastf_t *nrm = &s.normals[3 * k];
            MAT4X3VEC(nrm, q, u);
            VUNITIZE(nrm);
        }
    }
}

bool StripMesh::planes(const zn_tol *tol) {
    for (Strip &s : strips_)
        for (faceuse *fu : s.faces)
            if (nmg_fu_planeeqn(fu, tol) < 0) return false;
    return true;
}

void StripMesh::use_normals() {
    for (Strip &s : strips_)
        for (size_t k = 0; k < s.verts.size(); k++)
            if (s.verts[k]) prim::give_use_normals(s.verts[k], &s.normals[3 * k]);
}

// Matrices whose columns are the unit axes scaled by `scale`[i]: unit-sphere coordinates to
// model directions.
void axis_map(mat_t m, const Axes &ax, const double scale[3]) {
    MAT_IDN(m);
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++) m[4 * row + col] = ax.unit[col][row] * scale[col];
}

fastf_t *copied(const double *src, size_t n, const char *label) {
    auto *out = static_cast<fastf_t *>(zu_malloc(n * sizeof(fastf_t), label));
    memcpy(out, src, n * sizeof(fastf_t));
    return out;
}


}  // namespace

extern "C" int rt_ell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    rt_ell_internal *eip = record_of(ip);
    ZG_CK_TESS_TOL(ttol);
    ZN_CK_TOL(tol);

    // A centre that is not a finite point (a damaged record) places no mesh.
    if (!std::isfinite(eip->V[X]) || !std::isfinite(eip->V[Y]) || !std::isfinite(eip->V[Z])) {
        zu_log("rt_ell_tess():  centre is not a finite point\n");
        return -2;
    }
    Axes ax;
    const int bad = check_axes("rt_ell_tess():  ", eip, tol, &ax);
    if (bad) return bad;

    // P takes unit-sphere points onto the ellipsoid about V, Q unit-sphere points to normals.
    mat_t p, q;
    const double to_axes[3] = {ax.mag[0], ax.mag[1], ax.mag[2]};
    const double to_normals[3] = {1.0 / ax.mag[0], 1.0 / ax.mag[1], 1.0 / ax.mag[2]};
    axis_map(p, ax, to_axes);
    axis_map(q, ax, to_normals);

    const int n = strips_per_hemisphere(ax, ttol);
    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);

    StripMesh mesh(n);
    if (!mesh.make_faces(s)) {
        zu_log("rt_ell_tess() nmg_cmface failure\n");
        return -1;
    }
    mesh.place(p, q, eip->V);
    if (!mesh.planes(tol)) return -1;
    mesh.use_normals();
    nmg_region_a(*r, tol);
    return 0;
}

extern "C" int rt_ell_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zn_tol *tol) {
    rt_ell_internal *eip = record_of(ip);
    ZN_CK_TOL(tol);

    Axes ax;
    const int bad = check_axes("rt_ell_tnurb():  ", eip, tol, &ax);
    if (bad) return bad;

    // Unit-sphere coordinates (x, y, z) to V + x A + y B + z C.
    mat_t map;
    axis_map(map, ax, ax.mag);
    for (int row = 0; row < 3; row++) map[4 * row + 3] = eip->V[row];

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);

    // One loop of four edgeuses: degenerate ones at the poles and two along the seam.
    vertex *south = nullptr, *north = nullptr;
    vertex **slots[4] = {&south, &south, &north, &north};
    faceuse *fu = nmg_cmface(s, slots, 4);
    if (!fu) {
        zu_log("rt_ell_tnurb(): nmg_cmface() fail on face\n");
        return -1;
    }
    edgeuse *eus[4];
    eus[0] = prim::first_eu(fu);
    for (int i = 1; i < 4; i++) eus[i] = reinterpret_cast<edgeuse *>(eus[i - 1]->l.forw);
    const double params[4][2][2] = {{{0, 1}, {0, 0}}, {{0, 0}, {1, 0}}, {{1, 0}, {1, 1}},
                                    {{1, 1}, {0, 1}}};
    for (int i = 0; i < 4; i++) {
        NMG_CK_EDGEUSE(eus[i]);
        prim::set_param(eus[i]->vu_p, params[i][0][0], params[i][0][1]);
        prim::set_param(eus[i]->eumate_p->vu_p, params[i][1][0], params[i][1][1]);
    }
    point_t pole;
    VSUB2(pole, eip->V, eip->C);
    nmg_vertex_gv(south, pole);
    VADD2(pole, eip->V, eip->C);
    nmg_vertex_gv(north, pole);

    // Nine meridians of five rational points: the circle of 45-degree steps swept by the
    // half-circle from the south pole to the north pole.
    static const double kMeridianKnots[8] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
    static const double kCircleKnots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    static const double kCircle[9][2] = {{1, 0},  {1, -1}, {0, -1}, {-1, -1}, {-1, 0},
                                         {-1, 1}, {0, 1},  {1, 1},  {1, 0}};
    static const double kProfile[5][3] = {{0, -1, 1},
                                          {1, -1, M_SQRT1_2},
                                          {1, 0, 1},
                                          {1, 1, M_SQRT1_2},
                                          {0, 1, 1}};
    auto *mesh =
        static_cast<fastf_t *>(zu_malloc(9 * 5 * 4 * sizeof(fastf_t), "rt_ell_tnurb: mesh"));
    for (int row = 0; row < 9; row++) {
        const double wc = (row % 2) ? M_SQRT1_2 : 1.0;
        for (int col = 0; col < 5; col++) {
            const double radius = kProfile[col][0], height = kProfile[col][1];
            const double w = wc * kProfile[col][2];
            const hvect_t h = {radius * kCircle[row][0] * w, radius * kCircle[row][1] * w,
                               height * w, w};
            MAT4X4PNT(&mesh[4 * (5 * row + col)], map, h);
        }
    }
    nmg_face_g_snurb(fu, 3, 3, 8, 12, copied(kMeridianKnots, 8, "rt_ell_tnurb: u knots"),
                     copied(kCircleKnots, 12, "rt_ell_tnurb: v knots"), 9, 5,
                     RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL), mesh);
    for (edgeuse *eu : eus) nmg_edge_g_cnurb_plinear(eu);
    nmg_region_a(*r, tol);
    return 0;
}
