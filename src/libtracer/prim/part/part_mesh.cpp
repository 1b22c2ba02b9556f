// Particle wireframe and tessellation: three circles for a sphere; for a lozenge or a cone the
// two end circles, half-circles over both poles and four side lines; and a closed shell of two
// hemispherical caps of triangle strips joined by a band of quadrilaterals.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/part.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zv/vlist.h>

#include <cmath>
#include <vector>

#include "../tess_floor_private.h"
#include "../use_normals_private.h"

namespace {

const rt_part_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<const rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(pip);
    return pip;
}

void move(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

void draw(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// The circle of radius r about c in the plane of the unit vectors a and b, from its point on a
// round through -45 degree steps back to it: a move and eight draws.
void circle(zu_list *vhead, const point_t c, double r, const vect_t a, const vect_t b) {
    point_t p;
    VJOIN1(p, c, r, a);
    move(vhead, p);
    for (int k = 1; k <= 8; k++) {
        const double t = -k * M_PI_4;
        VJOIN2(p, c, r * cos(t), a, r * sin(t), b);
        draw(vhead, p);
    }
}

// Draws over a pole from where the pen is (c + r d) to c - r d, through c + r u at the pole.
void over_pole(zu_list *vhead, const point_t c, double r, const vect_t d, const vect_t u) {
    const double k = M_SQRT1_2;
    point_t p;
    VJOIN2(p, c, k * r, d, k * r, u);
    draw(vhead, p);
    VJOIN1(p, c, r, u);
    draw(vhead, p);
    VJOIN2(p, c, -k * r, d, k * r, u);
    draw(vhead, p);
    VJOIN1(p, c, -r, d);
    draw(vhead, p);
}

// One latitude ring of the particle's shell.
struct Ring {
    int per_quadrant = 0;
    std::vector<vertex *> verts;
    std::vector<fastf_t> normals;  // three per vertex
    std::vector<faceuse *> faces;

    vertex **at(int index) {
        const int n = (int)verts.size();
        return &verts[((index % n) + n) % n];
    }
};

// The tessellation of a lozenge or cone particle with n rings per hemisphere.
class PartMesh {
  public:
    explicit PartMesh(int n) : n_(n), rings_(2 * n + 2) {
        for (int i = 0; i <= 2 * n + 1; i++) {
            int per = 0;
            if (i >= 1 && i <= n) per = i;
            if (i > n && i <= 2 * n) per = 2 * n + 1 - i;
            Ring &r = rings_[i];
            r.per_quadrant = per;
            const size_t count = per == 0 ? 1 : 4 * (size_t)per;
            r.verts.assign(count, nullptr);
            r.normals.resize(3 * count);
        }
    }

    bool make_faces(shell *s);
    void place(const rt_part_internal *pip, const mat_t rt);
    bool planes(const zn_tol *tol);
    void use_normals();

  private:
    bool face(shell *s, Ring &owner, std::initializer_list<vertex **> slots) {
        std::vector<vertex **> v(slots);
        faceuse *fu = nmg_cmface(s, v.data(), (int)v.size());
        if (!fu) return false;
        owner.faces.push_back(fu);
        return true;
    }

    int n_;
    std::vector<Ring> rings_;
};

bool PartMesh::make_faces(shell *s) {
    // The H end: each ring against the smaller one nearer the H pole.
    for (int i = 1; i <= n_; i++) {
        Ring &big = rings_[i], &small = rings_[i - 1];
        for (int q = 0; q < 4; q++) {
            const int b0 = q * i, s0 = q * (i - 1);
            for (int t = 0; t < i; t++) {
                if (!face(s, small, {big.at(b0 + t), big.at(b0 + t + 1), small.at(s0 + t)}))
                    return false;
                if (t < i - 1 &&
                    !face(s, small, {big.at(b0 + t + 1), small.at(s0 + t + 1), small.at(s0 + t)}))
                    return false;
            }
        }
    }
    // The band between the two equators.
    Ring &he = rings_[n_], &ve = rings_[n_ + 1];
    for (int k = 0; k < 4 * n_; k++)
        if (!face(s, he, {ve.at(k + 1), he.at(k + 1), he.at(k), ve.at(k)})) return false;
    // The V end: each ring against the smaller one nearer the V pole.
    for (int i = n_ + 1; i <= 2 * n_; i++) {
        Ring &big = rings_[i], &small = rings_[i + 1];
        for (int q = 0; q < 4; q++) {
            const int b0 = q * big.per_quadrant, s0 = q * small.per_quadrant;
            for (int t = 0; t < big.per_quadrant; t++) {
                if (!face(s, small, {big.at(b0 + t), small.at(s0 + t), big.at(b0 + t + 1)}))
                    return false;
                if (t < big.per_quadrant - 1 &&
                    !face(s, small, {big.at(b0 + t + 1), small.at(s0 + t), small.at(s0 + t + 1)}))
                    return false;
            }
        }
    }
    return true;
}

void PartMesh::place(const rt_part_internal *pip, const mat_t rt) {
    point_t h_centre;
    VADD2(h_centre, pip->part_V, pip->part_H);
    for (int i = 0; i <= 2 * n_ + 1; i++) {
        Ring &r = rings_[i];
        const bool h_end = i <= n_;
        const double phi = (h_end ? i : i - 1) * M_PI / (2 * n_);
        const double radius = h_end ? pip->part_hrad : pip->part_vrad;
        const fastf_t *centre = h_end ? h_centre : pip->part_V;
        const int count = (int)r.verts.size();
        for (int j = 0; j < count; j++) {
            const double psi = j * 2.0 * M_PI / count;
            const vect_t p = {sin(phi) * cos(psi), sin(phi) * sin(psi), cos(phi)};
            vect_t dir;
            MAT4X3VEC(dir, rt, p);
            if (r.verts[j]) {
                point_t pos;
                VJOIN1(pos, centre, radius, dir);
                nmg_vertex_gv(r.verts[j], pos);
            }
            fastf_t *nrm = &r.normals[3 * j];
            VMOVE(nrm, dir);
            VUNITIZE(nrm);
        }
    }
}

bool PartMesh::planes(const zn_tol *tol) {
    for (Ring &r : rings_)
        for (faceuse *fu : r.faces)
            if (nmg_fu_planeeqn(fu, tol) < 0) return false;
    return true;
}

void PartMesh::use_normals() {
    for (Ring &r : rings_)
        for (size_t j = 0; j < r.verts.size(); j++)
            if (r.verts[j]) prim::give_use_normals(r.verts[j], &r.normals[3 * j]);
}

// Rings per hemisphere for the tolerances: at least 2.
int rings_per_hemisphere(const rt_part_internal *pip, const zg_tess_tol *ttol) {
    const double radius = fmax(pip->part_vrad, pip->part_hrad);
    const bool rel_ok = ttol->rel > 0.0 && ttol->rel < 1.0;
    double dtol = ttol->abs;
    if (ttol->abs <= 0.0 || (rel_ok && ttol->rel <= ttol->abs))
        dtol = radius * (rel_ok ? ttol->rel : 0.1);
    fastf_t ntol = M_PI;
    rt_prim_tess_tol_clamp(&dtol, &ntol, 2.0 * radius);
    dtol = fmin(dtol, radius);

    double alpha = 2.0 * acos(1.0 - dtol / radius);
    if (ttol->norm > 0.0) alpha = fmin(alpha, fmax(prim::min_norm_tol(), ttol->norm));
    // A radius that is no number or not finite leaves no usable angle: the fewest rings. The
    // count stays within the cross-section clamp so that it always fits an int.
    const double n = M_PI_2 / alpha + 0.999;
    if (!(n >= 3.0)) return 2;
    return (int)fmin(n, 3600.0);
}

}  // namespace

extern "C" int rt_part_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                            const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_part_internal *pip = record_of(ip);

    if (pip->part_type == RT_PARTICLE_TYPE_SPHERE) {
        const double r = pip->part_vrad;
        const vect_t axes[3] = {{r, 0, 0}, {0, r, 0}, {0, 0, r}};
        const int planes[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        for (const auto &pl : planes) {
            fastf_t pts[16 * 3];
            rt_ell_16pnts(pts, pip->part_V, axes[pl[0]], axes[pl[1]]);
            move(vhead, &pts[15 * 3]);
            for (int k = 0; k < 16; k++) draw(vhead, &pts[3 * k]);
        }
        return 0;
    }

    vect_t hu, a, b, neg;
    VMOVE(hu, pip->part_H);
    VUNITIZE(hu);
    zn_vec_perp(a, hu);
    VUNITIZE(a);
    VCROSS(b, hu, a);
    VUNITIZE(b);
    const double rv = pip->part_vrad, rh = pip->part_hrad;
    point_t top;
    VADD2(top, pip->part_V, pip->part_H);

    // The V end: its circle, then half-circles over the V pole in the planes of a and of b.
    circle(vhead, pip->part_V, rv, a, b);
    VREVERSE(neg, hu);
    over_pole(vhead, pip->part_V, rv, a, neg);
    point_t p;
    VJOIN1(p, pip->part_V, rv, b);
    move(vhead, p);
    over_pole(vhead, pip->part_V, rv, b, neg);

    // The H end likewise, over the H pole.
    circle(vhead, top, rh, a, b);
    over_pole(vhead, top, rh, a, hu);
    VJOIN1(p, top, rh, b);
    move(vhead, p);
    over_pole(vhead, top, rh, b, hu);

    // Four lines joining the end circles.
    const double sides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (const auto &sd : sides) {
        point_t q;
        VJOIN2(p, pip->part_V, rv * sd[0], a, rv * sd[1], b);
        VJOIN2(q, top, rh * sd[0], a, rh * sd[1], b);
        move(vhead, p);
        draw(vhead, q);
    }
    return 0;
}

extern "C" int rt_part_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    const rt_part_internal *pip = record_of(ip);
    ZG_CK_TESS_TOL(ttol);
    ZN_CK_TOL(tol);

    if (pip->part_type == RT_PARTICLE_TYPE_SPHERE) return -1;
    // Values that are no numbers or infinite (a damaged file) place no usable mesh.
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(pip->part_V[i]) || !std::isfinite(pip->part_H[i])) return -1;
    if (!std::isfinite(pip->part_vrad) || !std::isfinite(pip->part_hrad)) return -1;
    if (MAGNITUDE(pip->part_H) <= tol->dist) return -1;

    // R turns the axis onto +z; its transpose takes the unit hemispheres back into place.
    const vect_t zaxis = {0, 0, 1};
    vect_t hdir;
    VMOVE(hdir, pip->part_H);
    VUNITIZE(hdir);
    mat_t rot, rt;
    zn_mat_fromto(rot, hdir, zaxis, tol);
    zn_mat_trn(rt, rot);

    const int n = rings_per_hemisphere(pip, ttol);
    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);

    PartMesh mesh(n);
    if (!mesh.make_faces(s)) {
        zu_log("rt_part_tess() nmg_cmface failure\n");
        return -1;
    }
    mesh.place(pip, rt);
    if (!mesh.planes(tol)) return -1;
    mesh.use_normals();
    nmg_region_a(*r, tol);
    return 0;
}
