// Rays through edges and vertices of NMG shells. Whether the ray enters, leaves or grazes the
// solid at an edge is read from the vectors that point from the edge into each face around it;
// at a vertex, from the faces nearest to two poles on the ray line before and after the vertex.
#include <math.h>
#include <stdio.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_rt.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/plot3.h>

#include "core/fu_plane_private.h"
#include "plot/plot_util.h"
#include "isect/rt_isect_private.h"

namespace nmgrt {

namespace {

// Number of the next "vert%03d.plot3" file; never reset.
std::atomic<int> vert_plot_count{0};

bool rt_debug() {
    return (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
}

void print_vec(const char *label, const vect_t v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, V3ARGS(v));
}

// Gives a pointer into the vertex's own geometry, not a copy, so it is good only as long as that
// geometry lives. The check runs first because the coordinates are read through vg_p.
const fastf_t *coord_of(const struct vertexuse *vu) {
    NMG_CK_VERTEX_G(vu->v_p->vg_p);
    return vu->v_p->vg_p->coord;
}

// The state before the hit goes into the high four bits and the state after it into the low four,
// so each state must fit in four bits. colinear_edge_ray relies on this layout when it replaces
// one half of a code with the masks 0xf0 and 0x0f.
int state_code(int before, int after) {
    return (before << 4) | after;
}

// The name of an edge's transition code as one log line.
const char *code_line(int code) {
    switch (code) {
        case IN_IN:
            return "IN_IN\n";
        case IN_ON:
            return "IN_ON\n";
        case IN_OUT:
            return "IN_OUT\n";
        case ON_IN:
            return "ON_IN\n";
        case ON_ON:
            return "ON_ON\n";
        case ON_OUT:
            return "ON_OUT\n";
        case OUT_IN:
            return "OUT_IN\n";
        case OUT_ON:
            return "OUT_ON\n";
        case OUT_OUT:
            return "OUT_OUT\n";
        default:
            return "?_?\n";
    }
}

// A record for the edge of eu in its table slot, appended to the miss list as a miss or sub-hit.
void edge_record(struct ray_data *rd, const struct edgeuse *eu, uint32_t state) {
    // The slot is overwritten without a look at what it held, and the record is linked into the
    // miss list whether state is a miss or a sub-hit. When colinear_edge_ray calls this several
    // times for one edge, the slot shows the newest record while the earlier ones stay on the
    // list.
    struct nmg_hitmiss *hm = get_hitmiss("edge record");
    hm->l.magic = state;
    hm->hit.hit_private = (void *)eu->e_p;
    hm->in_use = (void *)eu;
    hm->out_use = (void *)eu;
    rd->hitmiss[eu->e_p->index] = hm;
    ZU_ASSERT(rd->miss_list.forw != nullptr);
    zu_list_insert(&rd->miss_list, &hm->l);
}

// Records a miss for a vertex that has no record yet. A record that is already there wins,
// whatever its kind, so a vertex known to be hit is not turned back into a miss when a
// neighbouring edge is missed later.
void ray_miss_vertex(struct ray_data *rd, const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    if (rt_debug()) zu_log("ray_miss_vertex(%g %g %g)\n", V3ARGS(coord_of(vu)));
    if (struct nmg_hitmiss *prev = rd->hitmiss[vu->v_p->index]) {
        if (prev->l.magic == HITMISS_SUB) {
            if (rt_debug()) zu_log("ray_miss_vertex(vertex previously HIT_SUB!?!?)\n");
        } else if (prev->l.magic == HITMISS_HIT) {
            if (rt_debug()) zu_log("ray_miss_vertex(vertex previously HIT!!!!)\n");
        }
        return;
    }
    struct nmg_hitmiss *hm = get_hitmiss("vertex miss");
    hm->l.magic = HITMISS_MISS;
    hm->in_use = (void *)vu;
    hm->out_use = (void *)vu;
    hm->hit.hit_private = (void *)vu->v_p;
    hm->in_plane_dist = -1.0;
    rd->hitmiss[vu->v_p->index] = hm;
    // A null forw means that the list head was never set up, and the insert below would then link
    // the record into nothing.
    ZU_ASSERT(rd->miss_list.forw != nullptr);
    zu_list_insert(&rd->miss_list, &hm->l);
}

// Writes the picture of one face examined at a hit vertex (poles, edges, plane points, normals).
void plot_vertex_face(const point_t v, const point_t north, const point_t south,
                      const point_t north_pl, const point_t north_pca, const point_t south_pl,
                      const point_t south_pca, const point_t ptA, const point_t ptB,
                      const vect_t leftA, const vect_t leftB, const vect_t N) {
    char name[64];
    // The counter moves on before the file is opened, so a failed open uses up a number and leaves
    // a gap in the sequence.
    snprintf(name, sizeof name, "vert%03d.plot3", vert_plot_count++);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) {
        zu_log("Error opening %s\n", name);
        return;
    }
    zu_log("overlay %s\n", name);
    vect_t ns;
    // Points from south to north, against the ray, and is twice as long as a pole's distance from
    // the vertex. The labels sit 0.125 of it beyond the poles: with poles 8 from the vertex, ns is
    // 16 long and each label lands 2 further out.
    VSUB2(ns, north, south);
    point_t p, q;

    plot3_pl_color(fp, 255, 55, 55);
    plot3_pdv_3line(fp, north, south);

    plot3_pl_color(fp, 55, 255, 55);
    plot3_pdv_3move(fp, v);
    plot3_pdv_3cont(fp, ptA);
    plot3_pdv_3cont(fp, ptB);
    plot3_pdv_3cont(fp, v);

    plot3_pl_color(fp, 255, 255, 55);
    plot3_pdv_3line(fp, north, north_pl);
    // When the nearest point is the plane point itself, the pole's line to it is already drawn, so
    // the triangle by way of the nearest point is left out.
    if (!VEQUAL(north_pca, north_pl)) {
        plot3_pdv_3line(fp, north, north_pca);
        plot3_pdv_3line(fp, north_pl, north_pca);
    }
    VJOIN1(p, north, 0.125, ns);
    plot3_pdv_3move(fp, p);
    plot3_pl_label(fp, "N");

    plot3_pl_color(fp, 55, 255, 255);
    plot3_pdv_3line(fp, south, south_pl);
    if (!VEQUAL(south_pca, south_pl)) {
        plot3_pdv_3line(fp, south, south_pca);
        plot3_pdv_3line(fp, south_pl, south_pca);
    }
    VJOIN1(p, south, -0.125, ns);
    plot3_pdv_3move(fp, p);
    plot3_pl_label(fp, "S");

    plot3_pl_color(fp, 128, 128, 128);
    VADD2(p, v, N);
    plot3_pdv_3line(fp, v, p);

    plot3_pl_color(fp, 192, 192, 192);
    VADD2(q, ptA, leftA);
    plot3_pdv_3line(fp, ptA, q);
    VADD2(q, ptB, leftB);
    plot3_pdv_3line(fp, ptB, q);
    fclose(fp);
}

}  // namespace

// Distance from a pole to the face at the vertex: to the pole's plane point when that lies in the
// face's corner at the vertex, else to the nearest point of the corner's nearer edge.
static void get_pole_dist_to_face(struct ray_data *rd, const struct vertexuse *vu,
                                  const point_t Pole, const point_t Pole_prj_pt, double *Pole_dist,
                                  point_t pointOnEdge, const point_t leftA, const point_t leftA_dir,
                                  const point_t leftB, const point_t leftB_dir,
                                  const vect_t polar_height_vect, const char *Pole_name) {
    // Mind the parameter names: leftA and leftB take the far end points of the corner's two edges,
    // and leftA_dir and leftB_dir take the vectors from those edges into the face. Besides the
    // distance, the point it was measured to is returned in pointOnEdge.
    const fastf_t *V = coord_of(vu);
    double distA = 0, distB = 0;
    point_t pcaA, pcaB;
    const int codeA = zg_dist_pnt3_lseg3(&distA, pcaA, V, leftA, Pole_prj_pt, rd->tol);
    const int codeB = zg_dist_pnt3_lseg3(&distB, pcaB, V, leftB, Pole_prj_pt, rd->tol);
    const bool dbg = rt_debug();
    if (dbg)
        zu_log("get_pole_dist_to_face(%s) status from dist_pt_lseg == 0x%02x\n", Pole_name,
               codeA * 16 + codeB);

    vect_t VtoPole_prj;
    VSUB2(VtoPole_prj, Pole_prj_pt, V);
    // Codes up to 2 mean that the plane point touches an edge within tolerance. This has to be
    // settled first, because the side tests below say little about a point that lies on the border
    // itself.
    if (codeA <= 2 || codeB <= 2) {
        // The plane point sits on an edge of the corner.
        *Pole_dist = MAGNITUDE(polar_height_vect);
        VMOVE(pointOnEdge, Pole_prj_pt);
        return;
    }

    // What is left is 3, where the edge's nearest point is its end at the vertex, or 5, where it
    // lies between the ends. A nearest point at the far end is not expected, since the caller puts
    // the far ends as far from the vertex as the pole is, and projecting the pole onto the plane
    // can't take it further away.
    const bool ok = (codeA == 3 || codeA == 5) && (codeB == 3 || codeB == 5);
    if (!ok) {
        zu_log("%s %d: So-called 'Impossible' status codes\n", __FILE__, __LINE__);
        zu_bomb("get_pole_dist_to_face() Pretending NOT to bomb\n");
    }
    if (codeA == 3 && codeB == 3) {
        if (dbg) zu_log("\tplane point beyond both edges.... Doing the Tanenbaum algorithm.\n");
        // The plane point lies behind both edges, which a corner wider than 180 degrees can still
        // contain, so it must be on the inner side of both. Take edges along +x and +y and the
        // point (-1,-1). If the face fills the quadrant between them, the left vectors are +y and
        // +x, a and b are -1, and the point is outside. If the face is the other three quadrants,
        // the vectors are -y and -x, a and b are 1, and it is inside.
        const double a = VDOT(leftA_dir, VtoPole_prj), b = VDOT(leftB_dir, VtoPole_prj);
        const double m = a < b ? a : b;
        if (m > -SMALL_FASTF) {
            if (dbg) zu_log(a < b ? "\tpoint inside face\n" : "\tpoint is inside face\n");
            VMOVE(pointOnEdge, Pole_prj_pt);
        } else {
            if (dbg)
                zu_log(a < b ? "\tpoint outside face, PCA is vertex\n"
                             : "\tpoint is outside face, PCA is vertex\n");
            VMOVE(pointOnEdge, a < b ? pcaA : pcaB);
        }
    } else if (codeA == 3 && codeB == 5) {
        // Edge A is nearest at the vertex only, so edge B, which has the plane point alongside it,
        // decides by itself. The branch below is the same with the edges swapped.
        if (VDOT(leftB_dir, VtoPole_prj) > -SMALL_FASTF) {
            if (dbg) zu_log("\tplane point inside face\n");
            VMOVE(pointOnEdge, Pole_prj_pt);
        } else {
            if (dbg) zu_log("\tplane point outside face\n");
            VMOVE(pointOnEdge, pcaB);
        }
    } else if (codeA == 5 && codeB == 3) {
        if (VDOT(leftA_dir, VtoPole_prj) > -SMALL_FASTF) {
            if (dbg) zu_log("\tplane point inside face\n");
            VMOVE(pointOnEdge, Pole_prj_pt);
        } else {
            if (dbg) zu_log("\tplane point outside face\n");
            VMOVE(pointOnEdge, pcaA);
        }
    } else {
        // Both nearest points inside their edges: the nearer edge decides.
        const bool useA = distB > distA;
        const fastf_t *left = useA ? leftA_dir : leftB_dir;
        const fastf_t *pca = useA ? pcaA : pcaB;
        vect_t u;
        VMOVE(u, VtoPole_prj);
        // The length can't be zero here: a plane point within tolerance of the vertex has returned
        // above.
        VUNITIZE(u);
        if (dbg) {
            print_vec("VtoPole_prj", u);
            print_vec(useA ? "LeftA" : "LeftB", left);
        }
        if (VDOT(left, u) > -SMALL_FASTF)
            VMOVE(pointOnEdge, Pole_prj_pt);
        else
            VMOVE(pointOnEdge, pca);
    }
    vect_t pca_to_pole;
    // For a plane point inside the corner this is the pole's height above the plane; for a point
    // outside, it is the slanted distance to the nearest border point. A face whose plane passes
    // close to the pole but whose corner lies elsewhere is therefore not taken for the nearest.
    VSUB2(pca_to_pole, Pole, pointOnEdge);
    *Pole_dist = MAGNITUDE(pca_to_pole);
    if (dbg) print_vec("\tpca_to_pole_vect", pca_to_pole);
}

namespace {

// The in-side and out-side states of one pole: d is the face normal's component towards it.
int pole_state(double d, double perp, bool towards_out_positive) {
    // ON is tested first, so the sign of d matters only once its size exceeds perp. With the flag
    // set, as in both calls below, the side that the normal points to is outside: if perp is below
    // 0.5, a d of 0.5 gives OUTSIDE and -0.5 gives INSIDE.
    if (fabs(d) <= perp) return NMG_RAY_STATE_ON;
    if (towards_out_positive ? d > SMALL_FASTF : d < -SMALL_FASTF) return NMG_RAY_STATE_OUTSIDE;
    return NMG_RAY_STATE_INSIDE;
}

// Fills in the transition code, the uses and, where a corner was found, the normals of myhit, then
// puts it on the hit list. The distance, hit point and hit magic must be set before the call,
// because the record is handed to hit_ins at the end.
void vertex_neighborhood(struct ray_data *rd, const struct vertexuse *vu_hit,
                         struct nmg_hitmiss *myhit) {
    const bool dbg = rt_debug();
    if (dbg) zu_log("vertex_neighborhood\n");
    const struct vertex *v = vu_hit->v_p;
    const fastf_t *V = coord_of(vu_hit);
    vect_t dir;
    unit_dir(dir, rd);

    // Poles a model's size away along the ray on either side of the vertex.
    point_t mmin = {MAX_FASTF, MAX_FASTF, MAX_FASTF}, mmax = {-MAX_FASTF, -MAX_FASTF, -MAX_FASTF};
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &rd->model->r_hd) {
        NMG_CK_REGION_A(r->ra_p);
        VMIN(mmin, r->ra_p->min_pt);
        VMAX(mmax, r->ra_p->max_pt);
    }
    double D = 0;
    // D is the longest side of the box around all regions of the model: a box of 4 by 10 by 6
    // gives 10. It sets the distance of the poles and also the length of the corner edges below,
    // and the two must stay equal.
    for (int k = 0; k < 3; k++)
        if (mmax[k] - mmin[k] > D) D = mmax[k] - mmin[k];
    point_t north, south;
    // dir has unit length, so north lies D before the vertex on the ray's line and south D after
    // it.
    VJOIN1(north, V, -D, dir);
    VJOIN1(south, V, D, dir);
    if (dbg) {
        print_vec("\tNorth Pole", north);
        print_vec("\tSouth Pole", south);
    }
    myhit->in_out = 0;

    const struct vertexuse *north_vu = nullptr, *south_vu = nullptr;
    const struct faceuse *north_fu = nullptr, *south_fu = nullptr;
    double min_north = MAX_FASTF, min_south = MAX_FASTF;
    bool face_met = false;
    const struct vertexuse *vu;
    // Walks the uses of the vertex and judges one corner for each use that starts an edge in an
    // OT_SAME faceuse. The two poles keep their minima apart and may end up with different faces,
    // which is how the state before can differ from the state after.
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        if (!fu) {
            // A use outside any face gives no corner. It is kept as a stand-by for in_use and
            // out_use as long as no face has been met, and a later corner replaces it.
            if (!face_met) north_vu = south_vu = vu;
            continue;
        }
        if (*vu->up.magic_p == NMG_LOOPUSE_MAGIC) {
            face_met = true;
            continue;
        }
        // A face has a use on each of its sides with the same corners, so looking at the OT_SAME
        // side alone judges each corner once and with one sense of the normal.
        if (fu->orientation != OT_SAME) continue;
        NMG_CK_FACE_G_PLANE(fu->f_p->g.plane_p);

        vect_t N;
        // N is a copy because a flipped face needs it reversed, and the stored plane must not
        // change.
        VMOVE(N, fu->f_p->g.plane_p->N);
        if (fu->f_p->flip) VREVERSE(N, N);
        if (dbg) print_vec("\tchecking face", N);

        // The poles projected onto the face's plane through the vertex.
        vect_t v_minus_north;
        VSUB2(v_minus_north, V, north);
        // h is the signed step along N from north to the plane through the vertex. South mirrors
        // north about the vertex, so its step is -h. With the vertex at the origin, D = 10 and
        // both the ray and N along +z, north is (0,0,-10), h is 10 and both plane points fall on
        // the origin.
        const double h = VDOT(N, v_minus_north);
        point_t north_pl, south_pl;
        VJOIN1(north_pl, north, h, N);
        VJOIN1(south_pl, south, -h, N);
        if (dbg) {
            print_vec("\tNorth Plane Point", north_pl);
            print_vec("\tSouth Plane Point", south_pl);
        }

        // The two edges of the corner at the vertex, and their left vectors.
        const struct edgeuse *eu = vu->up.eu_p;
        NMG_CK_EDGEUSE(eu);
        const struct loopuse *lu = eu->up.lu_p;
        const struct edgeuse *eu_next = nmgplot::next_eu(eu, &lu->down_hd);
        // Edges that come back to the same vertex have no direction, and VUNITIZE needs one, so
        // they are passed over. The test against eu ends the walk when the whole loop consists of
        // such edges.
        while (eu_next != eu && eu_next->vu_p->v_p == v)
            eu_next = nmgplot::next_eu(eu_next, &lu->down_hd);
        const struct edgeuse *eu_prev = nmgplot::prev_eu(eu, &lu->down_hd);
        while (eu_prev != eu && eu_prev->vu_p->v_p == v)
            eu_prev = nmgplot::prev_eu(eu_prev, &lu->down_hd);
        if (eu_next->vu_p->v_p == v || eu_prev->vu_p->v_p == v) continue;  // every edge degenerate
        vect_t edgeA, edgeB, leftA, leftB;
        VSUB2(edgeA, coord_of(eu_next->vu_p), V);
        VUNITIZE(edgeA);
        VSUB2(edgeB, coord_of(eu_prev->vu_p), V);
        VUNITIZE(edgeB);
        point_t ptA, ptB;
        // The ends are moved to D from the vertex whatever the real edge length, so that only the
        // corner's angle counts. Neither plane point is further than D from the vertex, so none
        // can lie past a far end, which get_pole_dist_to_face treats as impossible.
        VJOIN1(ptA, V, D, edgeA);
        VJOIN1(ptB, V, D, edgeB);
        // With no left vector to be had, a zero vector makes each dot product 0. That passes the
        // "> -SMALL_FASTF" tests, so this edge does not put the plane point outside the face.
        if (nmg_find_eu_leftvec(leftA, eu) != 0) VSETALL(leftA, 0.0);
        if (nmg_find_eu_leftvec(leftB, eu_prev) != 0) VSETALL(leftB, 0.0);
        if (dbg) {
            print_vec("\tLeftA", leftA);
            print_vec("\tLeftB", leftB);
        }

        vect_t north_vect, south_vect;
        VSUB2(north_vect, north, V);
        VSUB2(south_vect, south, V);
        double dn = 0, ds = 0;
        point_t north_pca, south_pca;
        get_pole_dist_to_face(rd, vu, north, north_pl, &dn, north_pca, ptA, leftA, ptB, leftB,
                              north_vect, "North");
        if (dbg) zu_log("\tDist north pole<=>face %g\n", dn);
        get_pole_dist_to_face(rd, vu, south, south_pl, &ds, south_pca, ptA, leftA, ptB, leftB,
                              south_vect, "South");
        if (dbg) zu_log("\tDist south pole<=>face %g\n", ds);
        // The comparison is strict, so among faces at equal distance the first one met in the
        // vertex's list stays.
        if (dn < min_north) {
            min_north = dn;
            north_fu = fu;
            north_vu = vu;
            if (dbg) zu_log("New North Pole Min: %g\n", dn);
        }
        if (ds < min_south) {
            min_south = ds;
            south_fu = fu;
            south_vu = vu;
            if (dbg) zu_log("New South Pole Min: %g\n", ds);
        }
        if (dbg)
            plot_vertex_face(V, north, south, north_pl, north_pca, south_pl, south_pca, ptA, ptB,
                             leftA, leftB, N);
        face_met = true;
    }

    // A face met only through loops of one vertex gives no corner to judge by: the vertex then
    // says nothing about inside and outside, as when no face was met.
    if (face_met && north_fu && south_fu) {
        plane_t Nn, Ns;
        nmgcore::fu_plane(Nn, north_fu);
        nmgcore::fu_plane(Ns, south_fu);
        VMOVE(myhit->in_normal, Nn);
        if (dbg) zu_log("North Pole Min: %g to %g %g %g\n", min_north, V3ARGS(Nn));
        vect_t to_north, to_south;
        VSUB2(to_north, north, V);
        VSUB2(to_south, south, V);
        // With the ray along +z and D = 10, a nearest face with normal (0,0,-1) gives 10 for the
        // north pole, so the ray is outside before the vertex. The same normal gives -10 for the
        // south pole, so it is inside after it, and the code becomes OUT_IN.
        const int before = pole_state(VDOT(Nn, to_north), rd->tol->perp, true);
        VMOVE(myhit->out_normal, Ns);
        const int after = pole_state(VDOT(Ns, to_south), rd->tol->perp, true);
        myhit->in_out = state_code(before, after);
        myhit->in_use = (void *)north_vu;
        myhit->out_use = (void *)south_vu;
        // hit_private held the vertex so far and now gets one of its uses: the south one when the
        // ray goes out from inside or from the surface, the north one otherwise.
        switch (myhit->in_out) {
            case IN_OUT:
            case ON_OUT:
                myhit->hit.hit_private = (void *)south_vu;
                break;
            case IN_IN:
            case IN_ON:
            case ON_IN:
            case ON_ON:
            case OUT_IN:
            case OUT_ON:
            case OUT_OUT:
                myhit->hit.hit_private = (void *)north_vu;
                break;
            default:
                zu_log("%s %d: vertex_neighborhood() Bad vertex in_out state = %d\n", __FILE__,
                       __LINE__, myhit->in_out);
                zu_bomb("vertex_neighborhood() bad vertex in_out state\n");
        }
    } else {
        // Without a corner in_normal and out_normal are not set here. The hit gets a normal facing
        // back along the ray instead, and hit_private keeps the vertex that ray_hit_vertex stored.
        myhit->in_out = ANY_ANY;
        myhit->in_use = (void *)north_vu;
        myhit->out_use = (void *)south_vu;
        VREVERSE(myhit->hit.hit_normal, dir);
    }
    hit_ins(rd, myhit);
    NMG_CK_HITMISS(myhit);
}

}  // namespace

// Makes the vertex a hit, once for each ray, and lets vertex_neighborhood classify it and put it
// on the hit list. status goes into the log and has no other effect.
static void ray_hit_vertex(struct ray_data *rd, const struct vertexuse *vu_p, int status) {
    NMG_CK_VERTEXUSE(vu_p);
    NMG_CK_VERTEX(vu_p->v_p);
    const fastf_t *V = coord_of(vu_p);
    const bool dbg = rt_debug();
    if (dbg) zu_log("ray_hit_vertex %p (%g %g %g) status=%d\n", (void *)vu_p, V3ARGS(V), status);

    struct nmg_hitmiss *myhit = rd->hitmiss[vu_p->v_p->index];
    if (myhit) {
        // A vertex that is already hit has been classified and listed, so a second edge or face
        // that reaches it changes nothing.
        if (myhit->l.magic == HITMISS_HIT) return;
        // A miss or sub-hit becomes the hit: off its list, reused.
        zu_list_dequeue(&myhit->l);
    } else {
        myhit = get_hitmiss("vertex hit");
        rd->hitmiss[vu_p->v_p->index] = myhit;
        myhit->in_use = (void *)vu_p;
        myhit->out_use = (void *)vu_p;
    }

    vect_t dir, v;
    unit_dir(dir, rd);
    VSUB2(v, V, rd->ray->r_pt);
    // dir has unit length, so this is the distance along the ray of the vertex's foot on it,
    // negative for a vertex behind the start point. From the origin along +x, a vertex at (3,
    // 0.001, 0) gives 3, while hit_point below is the vertex itself and not the foot.
    myhit->hit.hit_dist = VDOT(v, dir);
    VMOVE(myhit->hit.hit_point, V);
    myhit->hit.hit_private = (void *)vu_p->v_p;
    if (dbg)
        zu_log("\tray = (%g %g %g), dir=(%g %g %g), dist=%g\n", V3ARGS(rd->ray->r_pt),
               V3ARGS(rd->ray->r_dir), myhit->hit.hit_dist);
    myhit->l.magic = HITMISS_HIT;

    vertex_neighborhood(rd, vu_p, myhit);
}

namespace {

// Records a hit between the ends of an edge at pt and works out the transition from the faces of
// eu's shell around that edge. An edge that already has a hit or sub-hit is left as it is.
void edge_hit_ray_state(struct ray_data *rd, const struct edgeuse *eu, const point_t pt,
                        struct zu_list *vlfree, double dist) {
    const bool dbg = rt_debug();
    // The ray passes between the ends, so both are noted as misses and need no test of their own
    // later. A vertex that has a record keeps it.
    ray_miss_vertex(rd, eu->vu_p);
    ray_miss_vertex(rd, eu->eumate_p->vu_p);
    if (dbg) zu_log("\t - HIT edge %p (edgeuse=%p)\n", (void *)eu->e_p, (void *)eu);

    struct nmg_hitmiss *myhit = rd->hitmiss[eu->e_p->index];
    // A sub-hit means that an end vertex already carries the hit for this edge; a second hit here
    // would count the same crossing twice.
    if (myhit && myhit->l.magic == HITMISS_SUB) {
        if (dbg) zu_log("\tedge vertex previously hit\n");
        return;
    }
    if (myhit && myhit->l.magic == HITMISS_HIT) {
        if (dbg) zu_log("\tedge previously hit\n");
        return;
    }
    if (myhit && myhit->l.magic == HITMISS_MISS) {
        if (dbg) zu_log("\tedge previously missed, changing to hit\n");
        // The record must leave the miss list before hit_ins links it into the hit list, as it has
        // a single set of links.
        zu_list_dequeue(&myhit->l);
    } else {
        myhit = get_hitmiss("edge hit");
    }
    rd->hitmiss[eu->e_p->index] = myhit;
    myhit->in_use = (void *)eu;
    myhit->out_use = (void *)eu;
    myhit->hit.hit_dist = dist;
    VMOVE(myhit->hit.hit_point, pt);
    myhit->hit.hit_private = (void *)eu->e_p;

    vect_t dir;
    unit_dir(dir, rd);
    if (dbg)
        zu_log("edge_hit_ray_state(%g %g %g -> %g %g %g _vs_ %g %g %g)\n",
               V3ARGS(coord_of(eu->vu_p)), V3ARGS(coord_of(eu->eumate_p->vu_p)), V3ARGS(dir));
    myhit->in_out = 0;
    const struct shell *s = nmg_find_s_of_eu(eu);

    // Around the edge: the face turned most against the ray is where it comes in, the face
    // turned most along it is where it goes out.
    const struct edgeuse *inb = nullptr, *outb = nullptr;
    double inb_cos = 2.0, outb_cos = -1.0;
    const struct edgeuse *start = eu->e_p->eu_p;
    const struct edgeuse *cur = start;
    do {
        NMG_CK_EDGEUSE(cur);
        const struct faceuse *fu = nmg_find_fu_of_eu(cur);
        if (fu) {
            const struct edgeuse *use = cur;
            if (fu->orientation != OT_SAME) {
                // The walk may come upon either side of a face. The mate is the same edge on the
                // other side, so switching to it gives the OT_SAME use, whose normal has the sense
                // the tests below expect.
                use = cur->eumate_p;
                fu = nmg_find_fu_of_eu(use);
                if (!fu || fu->orientation != OT_SAME) {
                    zu_log(
                        "%s %d: I can't seem to find an OT_SAME faceuse\n"
                        "for edgeuse %p on edge %p.  I'll skip it\n",
                        __FILE__, __LINE__, (void *)cur, (void *)cur->e_p);
                    fu = nullptr;
                }
            }
            vect_t left;
            // Another shell may share this edge, and its faces say nothing about going in or out
            // of this one.
            if (!fu || fu->s_p != s) {
                // not a face of this shell
            } else if (nmg_find_eu_leftvec(left, use) != 0) {
                zu_log("edgeuse not part of faceuse");
            } else if (!(rd->manifolds && (rd->manifolds[fu->index] & NMG_MF_3MANIFOLD))) {
                zu_log("This is not a 3-Manifold face.  I'll skip it\n");
            } else {
                // c is smallest for the face that reaches back towards the ray's start and largest
                // for the one that reaches furthest ahead. One face can be both, for instance when
                // all faces at the edge lean forward equally, since the first one met then keeps
                // both places.
                const double c = VDOT(left, dir);
                if (dbg) zu_log("left_vect:(%g %g %g) cos_angle:%g\n", V3ARGS(left), c);
                if (c < inb_cos) {
                    inb_cos = c;
                    inb = use;
                    if (dbg) zu_log("New inb cos_angle %g\n", c);
                }
                if (c > outb_cos) {
                    outb_cos = c;
                    outb = use;
                    if (dbg) zu_log("New outb cos_angle %g\n", c);
                }
            }
        }
        // The mate is the other side of the same face and radial_p leads from there to the next
        // face, so the walk goes round the edge one face at a time until it is back at the start.
        cur = cur->eumate_p->radial_p;
    } while (cur != start);

    // No face could be judged, as with a wire edge, so the hit says nothing about inside and
    // outside and refers to the edgeuse that was passed in.
    if (!inb || !outb) {
        myhit->in_out = ANY_ANY;
        myhit->in_use = (void *)eu;
        myhit->out_use = (void *)eu;
        myhit->hit.hit_private = (void *)eu;
    } else {
        plane_t Ni, No;
        nmgcore::fu_plane(Ni, nmg_find_fu_of_eu(inb));
        nmgcore::fu_plane(No, nmg_find_fu_of_eu(outb));
        VMOVE(myhit->in_normal, Ni);
        VMOVE(myhit->out_normal, No);
        if (MAGSQ(Ni) < VDIVIDE_TOL || MAGSQ(No) < VDIVIDE_TOL)
            zu_bomb("edge_hit_ray_state() null normal!\n");
        const double ci = VDOT(Ni, dir), co = VDOT(No, dir);
        if (dbg) {
            print_vec("\ninb face normal", Ni);
            zu_log("cos_angle wrt ray direction: %g\n", ci);
            print_vec("\noutb face normal", No);
            zu_log("cos_angle wrt ray direction: %g\n", co);
        }
        const double perp = rd->tol->perp;
        // A normal against the ray on the incoming side means that the ray was outside; a normal
        // along it on the outgoing side means that it will be outside. For a ray along +x over the
        // ridge of a roof, the rear slope's normal (-0.7, 0.7) gives ci = -0.7, the front slope's
        // (0.7, 0.7) gives co = 0.7, and the code is OUT_OUT.
        const int before = fabs(ci) <= perp    ? NMG_RAY_STATE_ON
                           : ci < -SMALL_FASTF ? NMG_RAY_STATE_OUTSIDE
                                               : NMG_RAY_STATE_INSIDE;
        const int after = fabs(co) <= perp   ? NMG_RAY_STATE_ON
                          : co > SMALL_FASTF ? NMG_RAY_STATE_OUTSIDE
                                             : NMG_RAY_STATE_INSIDE;
        myhit->in_out = state_code(before, after);
        if (dbg) {
            const int c = myhit->in_out;
            zu_log("myhit->in_out: 0x%02x/", c);
            zu_log("%s", code_line(c));
        }
        // When the ray goes in, the incoming face stands for the whole hit, and when it goes out,
        // the outgoing face does. In the other cases both faces matter, so in_use and out_use stay
        // separate.
        switch (myhit->in_out) {
            case IN_IN:
            case IN_ON:
            case ON_IN:
            case ON_ON:
            case OUT_OUT:
                myhit->in_use = (void *)inb;
                myhit->hit.hit_private = (void *)inb;
                myhit->out_use = (void *)outb;
                break;
            case IN_OUT:
            case ON_OUT:
                myhit->in_use = myhit->out_use = myhit->hit.hit_private = (void *)outb;
                break;
            case OUT_IN:
            case OUT_ON:
                myhit->in_use = myhit->out_use = myhit->hit.hit_private = (void *)inb;
                break;
            default:
                zu_log("%s %d: Bad edge in/out state = %d\n", __FILE__, __LINE__, myhit->in_out);
                zu_bomb("edge_hit_ray_state() bad edge in_out state\n");
        }
    }
    hit_ins(rd, myhit);

    if (dbg) {
        if (const struct faceuse *fu = nmg_find_fu_of_eu(eu)) {
            plot_ray_face_hit(fu, rd->ray->r_pt, pt, vlfree);
        } else {
            char name[64];
            snprintf(name, sizeof name, "ray%02d.plot3", ray_plot_count++);
            FILE *fp = nmgplot::open_plot_file(name);
            if (!fp) return;  // reported by the opener; the ray goes on
            zu_log("overlay %s\n", name);
            plot3_pl_erase(fp);
            point_t lo, hi;
            VMOVE(lo, coord_of(eu->vu_p));
            VMOVE(hi, lo);
            VMINMAX(lo, hi, coord_of(eu->eumate_p->vu_p));
            // An edge along an axis has a box without thickness in the other two directions; the
            // margin of 1 gives the plot some space there.
            for (int k = 0; k < 3; k++) {
                lo[k] -= 1.0;
                hi[k] += 1.0;
            }
            plot3_pdv_3space(fp, lo, hi);
            long *tab = nmgplot::new_tab(rd->model, "bit vec");
            nmg_pl_eu(fp, eu, tab, 255, 255, 255);
            plot3_pl_color(fp, 255, 50, 50);
            plot3_pdv_3line(fp, rd->ray->r_pt, pt);
            zu_free(tab, "bit vec");
            fclose(fp);
        }
    }
}

// A ray through one end vertex of eu: the vertex is hit, the edge gets a sub-hit record.
void hit_edge_vertex(struct ray_data *rd, const struct edgeuse *eu, const struct vertexuse *vu) {
    // The vertex is handled first and the edge's slot is filled afterwards. That sub-hit makes
    // isect_ray_edgeuse return at once for the other uses of this edge. The wire test affects only
    // the status that is passed on for logging.
    if (rt_debug()) zu_log("hit_edge_vertex\n");
    const bool wire =
        *eu->up.magic_p == NMG_SHELL_MAGIC ||
        (*eu->up.magic_p == NMG_LOOPUSE_MAGIC && *eu->up.lu_p->up.magic_p == NMG_SHELL_MAGIC);
    ray_hit_vertex(rd, vu, wire ? 0 : -2);
    edge_record(rd, eu, HITMISS_SUB);
}

// The edge lies along the ray: both ends are hit and paired as the start and end of a segment.
void colinear_edge_ray(struct ray_data *rd, const struct edgeuse *eu) {
    // Both ends need hit records with distances before they can be paired, so they are hit first
    // and their records are then read back from the table.
    const struct vertexuse *vuA = eu->vu_p, *vuB = eu->eumate_p->vu_p;
    hit_edge_vertex(rd, eu, vuA);
    hit_edge_vertex(rd, eu, vuB);
    if (rt_debug()) zu_log("\t - colinear_edge_ray\n");
    struct nmg_hitmiss *vhA = rd->hitmiss[vuA->v_p->index];
    struct nmg_hitmiss *vhB = rd->hitmiss[vuB->v_p->index];
    ZU_ASSERT(vhA != nullptr && vhB != nullptr);
    // The edgeuse may run against the ray, so the distances decide and not the order of the ends:
    // with A at 7 and B at 3, B is the start. On a tie A is the start.
    if (vhA->hit.hit_dist <= vhB->hit.hit_dist) {
        vhA->seg_mark = SEG_START;
        vhB->seg_mark = SEG_STOP;
    } else {
        vhA->seg_mark = SEG_STOP;
        vhB->seg_mark = SEG_START;
    }
    vhA->partner = vhB;
    vhB->partner = vhA;
    // Both vertices are hits by now, so these two calls log and return without classifying again.
    ray_hit_vertex(rd, vuA, 1);
    ray_hit_vertex(rd, vuB, -1);
    // Between its ends the ray runs along the edge, on the surface of the faces that meet
    // there: the start leads onto the surface and the stop off it. (The ends' neighbourhoods
    // see only the nearest face along the ray, which may put the stretch inside.)
    struct nmg_hitmiss *start = vhA->seg_mark == SEG_START ? vhA : vhB;
    struct nmg_hitmiss *stop = start->partner;
    // ANY_ANY is a marker and not a pair of states, so half of it must not be replaced. Otherwise
    // a start of OUT_IN becomes OUT_ON, and a stop of IN_OUT becomes ON_OUT. The records are
    // already on the hit list and are changed in place.
    if (start->in_out != ANY_ANY && stop->in_out != ANY_ANY) {
        start->in_out = (start->in_out & 0xf0) | NMG_RAY_STATE_ON;
        stop->in_out = (NMG_RAY_STATE_ON << 4) | (stop->in_out & 0x0f);
    }
    edge_record(rd, eu, HITMISS_SUB);
}

void isect_ray_line_edge(struct ray_data *rd, const struct edgeuse *eu, struct zu_list *vlfree) {
    const bool dbg = rt_debug();
    const struct xray *rp = rd->ray;
    double dist = 0;
    const int status = zg_isect_line_lseg(&dist, rp->r_pt, rp->r_dir, coord_of(eu->vu_p),
                                          coord_of(eu->eumate_p->vu_p), rd->tol);
    switch (status) {
        case -4: {
            if (dbg) zu_log("\t - Zero length edge\n");
            // Both ends are tested in separate statements so that the second is not skipped when
            // the first is hit: they may be two different vertices at one place, and each needs
            // its own record.
            const int a = isect_ray_vertexuse(rd, eu->vu_p);
            const int b = isect_ray_vertexuse(rd, eu->eumate_p->vu_p);
            edge_record(rd, eu, (a || b) ? HITMISS_SUB : HITMISS_MISS);
            break;
        }
        // The line may still cross the edge's extension, but no point of the edge itself is hit,
        // so the edge and both its ends are recorded as missed.
        case -3:
        case -2:
        case -1:
            if (dbg)
                zu_log(status == -1 ? "\t - Miss edge/line\n" : "\t - Miss edge, \"hit\" line\n");
            ray_miss_vertex(rd, eu->vu_p);
            ray_miss_vertex(rd, eu->eumate_p->vu_p);
            edge_record(rd, eu, HITMISS_MISS);
            break;
        case 0:
            colinear_edge_ray(rd, eu);
            break;
        case 1:
            hit_edge_vertex(rd, eu, eu->vu_p);
            break;
        case 2:
            hit_edge_vertex(rd, eu, eu->eumate_p->vu_p);
            break;
        // The crossing lies between the ends, so the faces around the edge decide. The point is
        // taken on the ray, at dist from its start.
        case 3: {
            vect_t dir;
            unit_dir(dir, rd);
            point_t pt;
            VJOIN1(pt, rp->r_pt, dist, dir);
            edge_hit_ray_state(rd, eu, pt, vlfree, dist);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Tests one edge against the ray. Every use of an edge shares the slot of e_p, so the first use
// does the work and the others return on finding its record.
void isect_ray_edgeuse(struct ray_data *rd, const struct edgeuse *eu, struct zu_list *vlfree) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(eu->eumate_p);
    NMG_CK_EDGE(eu->e_p);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEXUSE(eu->eumate_p->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    NMG_CK_VERTEX(eu->eumate_p->vu_p->v_p);
    const bool dbg = rt_debug();
    if (dbg)
        zu_log("isect_ray_edgeuse (%g %g %g) -> (%g %g %g)", V3ARGS(coord_of(eu->vu_p)),
               V3ARGS(coord_of(eu->eumate_p->vu_p)));
    if (eu->eumate_p->e_p != eu->e_p) zu_bomb("isect_ray_edgeuse() edgeuse mate has step-father\n");
    if (dbg) zu_log("\n\tLooking for previous hit on edge %p ...\n", (void *)eu->e_p);

    if (struct nmg_hitmiss *prev = rd->hitmiss[eu->e_p->index]) {
        switch (prev->l.magic) {
            case HITMISS_SUB:
                if (dbg) zu_log("\tvertex of edge previously hit\n");
                return;
            case HITMISS_MISS:
                if (dbg) zu_log("\tedge previously missed\n");
                return;
            case HITMISS_HIT:
                if (dbg) zu_log("\tedge previously hit\n");
                return;
            default:
                diagnostic_rerun(rd, vlfree, __FILE__, __LINE__, "what happened?\n");
        }
    }
    if (dbg) zu_log("\t No previous hit\n");
    // Curved edges are left to their faces.
    if (eu->g.magic_p && *eu->g.magic_p != NMG_EDGE_G_LSEG_MAGIC) return;
    isect_ray_line_edge(rd, eu, vlfree);
}

// Returns 1 when the vertex is hit, now or earlier, and 0 otherwise. isect_ray_line_edge uses the
// answer to choose between sub-hit and miss for an edge of no length.
int isect_ray_vertexuse(struct ray_data *rd, const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    const bool dbg = rt_debug();
    const fastf_t *V = coord_of(vu);
    if (dbg) {
        zu_log("isect_ray_vertexuse\n");
        zu_log("nmg_isect_ray_vertexuse %g %g %g", V3ARGS(V));
    }
    if (struct nmg_hitmiss *prev = rd->hitmiss[vu->v_p->index]) {
        if (prev->l.magic == HITMISS_HIT) {
            if (dbg) zu_log(" previously hit\n");
            return 1;
        }
        if (dbg) zu_log(" previously missed\n");
        return 0;
    }
    // The distance is to the whole line, so a vertex behind the ray's start can be hit too. A
    // vertex at exactly the tolerance counts as hit: with a tolerance of 0.005, 0.005 is a hit and
    // 0.006 a miss.
    if (zg_dist_line3_pnt3(rd->ray->r_pt, rd->ray->r_dir, V) > rd->tol->dist) {
        ray_miss_vertex(rd, vu);
        return 0;
    }
    ray_hit_vertex(rd, vu, -2);
    if (dbg) nmg_rt_print_hitlist(&rd->hit_list);
    return 1;
}

// Takes the ray data through priv, so it can serve as a callback. The hit distance is read from
// rd->plane_dist, which must already hold the value for pt when this is called.
void eu_touch(struct edgeuse *eu, point_t pt, void *priv, struct zu_list *vlfree) {
    auto *rd = static_cast<struct ray_data *>(priv);
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(eu->eumate_p);
    NMG_CK_EDGE(eu->e_p);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEXUSE(eu->eumate_p->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    NMG_CK_VERTEX(eu->eumate_p->vu_p->v_p);
    if (rt_debug())
        zu_log("eu_touch(%g %g %g -> %g %g %g\n", V3ARGS(coord_of(eu->vu_p)),
               V3ARGS(coord_of(eu->eumate_p->vu_p)));
    // Set before the edge is looked at, so the caller learns of the touch even when the edge
    // already had a hit and nothing new is recorded.
    rd->subhit = 1;
    edge_hit_ray_state(rd, eu, pt, vlfree, rd->plane_dist);
}

// The counterpart of eu_touch for a vertex. pt is only logged: ray_hit_vertex takes the hit point
// and the distance from the vertex's own coordinates, so plane_dist is not needed here.
void vu_touch(struct vertexuse *vu, point_t pt, void *priv) {
    auto *rd = static_cast<struct ray_data *>(priv);
    NMG_CK_VERTEXUSE(vu);
    if (rt_debug()) zu_log("vu_touch(%g %g %g)\n", V3ARGS(pt));
    rd->subhit = 1;
    ray_hit_vertex(rd, vu, -2);
}

}  // namespace nmgrt
