// Experimental boolean evaluation over triangle soups: every tessellated leaf becomes a soup of
// triangles, the faces of the two operands of each boolean node are cut along their mutual
// intersection lines, and the cut soups are handed to the composition step, which so far only
// reports them as ASCII STL text.

#include <conv/gcv.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <utility>

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/booltree.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Widens each face's box at both ends of every axis, so that a flat axis-aligned face does not get
// a box of zero thickness. Corners at x 1, 2 and 4 give a box from 0.9 to 4.1.
constexpr fastf_t kBoxPad = 0.1;

// Appends a copy of the corners and the plane. The array grows 25 slots at a time and may move, so
// face pointers taken earlier go stale and the arguments must not point into this soup's own
// array.
void add_face(soup_s *s, const point_t a, const point_t b, const point_t c, const plane_t plane,
              uint32_t side) {
    if (s->face_count >= s->face_capacity) {
        s->face_capacity += 25;
        s->faces = static_cast<face_s *>(
            zu_realloc(s->faces, s->face_capacity * sizeof(face_s), "bot soup faces"));
    }
    face_s *f = &s->faces[s->face_count++];
    vect_t ab, ac, n;
    VSUB2(ab, b, a);
    VSUB2(ac, c, a);
    VCROSS(n, ab, ac);
    VMOVE(f->corners[0], a);
    if (VDOT(n, plane) <= 0) {
        VMOVE(f->corners[1], b);
        VMOVE(f->corners[2], c);
    } else {
        VMOVE(f->corners[1], c);
        VMOVE(f->corners[2], b);
    }
    for (int i = 0; i < 3; ++i) {
        f->box_min[i] = fmin(fmin(a[i], b[i]), c[i]) - kBoxPad;
        f->box_max[i] = fmax(fmax(a[i], b[i]), c[i]) + kBoxPad;
    }
    HMOVE(f->plane, plane);
    f->side = side;
}

// Fills the gap with the last face, which changes the order of the faces. A loop over the soup
// must look at slot k again, as it may now hold another face.
void remove_face(soup_s *s, unsigned long k) {
    if (k >= s->face_count) {
        zu_log("trying to remove a nonexistent face? %lu/%lu\n", k,
               static_cast<unsigned long>(s->face_count));
        zu_bomb("Asploding\n");
    }
    s->faces[k] = s->faces[s->face_count - 1];
    s->face_count--;
}

soup_s *new_soup(size_t faces) {
    auto *s = static_cast<soup_s *>(zu_calloc(1, sizeof(soup_s), "bot soup"));
    s->magic = SOUP_MAGIC;
    // Rounds up to a multiple of 25: 30 faces give 54 / 25 * 25 = 50 slots, and 0 gives 0. With no
    // slots the array stays null until the first add_face.
    s->face_capacity = (faces + 24) / 25 * 25;
    if (s->face_capacity)
        s->faces = static_cast<face_s *>(zu_malloc(s->face_capacity * sizeof(face_s), "bot soup faces"));
    return s;
}

void free_soup(soup_s *s) {
    zu_free(s->faces, "bot soup faces");
    zu_free(s, "bot soup");
}

// The soup travels in the leaf's region pointer, so only the magic number tells it from an NMG
// region. The leaf must have been through leaf_to_soup first.
soup_s *soup_of(union tree *tp) {
    auto *s = reinterpret_cast<soup_s *>(tp->tr_d.td_r);
    ZU_CK_MAGIC(s, SOUP_MAGIC, "soup");
    return s;
}

// Point class against a face: a corner, an edge or the inside.
int classify(const face_s *f, const point_t p, const zn_tol *tol) {
    // The first edge that the point touches decides. The result packs the class into the bits of
    // 0x70 and the corner or edge number into those of 0x0f. Inside is reached by elimination, so
    // the point must already be known to lie on the face.
    for (int e = 0; e < 3; ++e) {
        fastf_t t;
        const int next = (e + 1) % 3;
        switch (zg_isect_pnt_lseg(&t, f->corners[e], f->corners[next], p, tol)) {
            case 1:
                return SOUP_PT_VERTEX + e;
            case 2:
                return SOUP_PT_VERTEX + next;
            case 3:
                return SOUP_PT_EDGE + e;
            case -1:
            case -2:
                break;
            default:
                zu_log("Whu?\n");
                break;
        }
    }
    return SOUP_PT_FACE;
}

void invert(union tree *tp) {
    if (tp->tr_op != OP_TESS) {
        zu_log("Erm, this isn't an nmg tess\n");
        return;
    }
    soup_s *s = soup_of(tp);
    for (size_t i = 0; i < s->face_count; ++i) s->faces[i].side ^= SOUP_SIDE_INVERTED;
}

void report_soup(const char *name, const soup_s *s) {
    zu_log("solid /%s\n", name);
    for (size_t i = 0; i < s->face_count; ++i) {
        const face_s *f = &s->faces[i];
        zu_log("  facet normal %f %f %f\n", f->plane[0], f->plane[1], f->plane[2]);
        zu_log("    outer loop\n");
        for (int k = 0; k < 3; ++k) zu_log("      vertex %f %f %f\n", f->corners[k][0], f->corners[k][1], f->corners[k][2]);
        zu_log("    endloop\n");
        zu_log("  endfacet\n");
    }
    zu_log("endsolid /%s\n", name);
}

// A tessellated leaf becomes a soup of its triangles, in place of its NMG region.
void leaf_to_soup(union tree *tp, db_tree_state *tsp, zu_list *vlfree) {
    nmgregion *r = tp->tr_d.td_r;
    NMG_CK_REGION(r);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    rt_bot_internal *bot = nmg_bot(s, vlfree, tsp->ts_dist_tol);
    if (!bot || bot->magic != RT_BOT_INTERNAL_MAGIC || bot->orientation != RT_BOT_CCW)
        zu_bomb("Bad orientation out of nmg_bot\n");
    soup_s *soup = new_soup(bot->num_faces);
    for (size_t i = 0; i < bot->num_faces; ++i) {
        const fastf_t *v0 = &bot->vertices[3 * bot->faces[3 * i]];
        const fastf_t *v1 = &bot->vertices[3 * bot->faces[3 * i + 1]];
        const fastf_t *v2 = &bot->vertices[3 * bot->faces[3 * i + 2]];
        plane_t plane;
        zg_make_plane_3pnts(plane, v0, v1, v2, tsp->ts_dist_tol);
        add_face(soup, v0, v1, v2, plane, SOUP_SIDE_OUT);
    }
    // The leaf's model was made for this leaf alone.
    model *m = r->m_p;
    // In the walk's shared model only this region may go, because other leaves can still use that
    // model and gcv_bottess frees it after the walk. A private model goes as a whole.
    if (tsp->ts_m && m == *tsp->ts_m)
        nmg_kr(r);
    else
        nmg_km(m);
    tp->tr_d.td_r = reinterpret_cast<nmgregion *>(soup);

    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip.idb_type = ID_BOT;
    ip.idb_functab = &OBJ[ID_BOT];
    ip.idb_ptr = bot;
    OBJ[ID_BOT].ft_ifree(&ip);
}

// Works bottom-up: both children become soups before they are cut against each other. What comes
// back is the left child's result, not the operator node, so (a u b) - c yields leaf a. The
// operator nodes stay in place for free_soups to walk.
union tree *evaluate(union tree *tp, db_tree_state *tsp, zu_list *vlfree) {
    switch (tp->tr_op) {
        case OP_NOP:
            return tp;
        case OP_TESS:
            leaf_to_soup(tp, tsp, vlfree);
            return tp;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
            break;
        default:
            zu_bomb("bottess evaluate(): bad op (first pass)\n");
    }
    union tree *l = evaluate(tp->tr_b.tb_left, tsp, vlfree);
    union tree *r = evaluate(tp->tr_b.tb_right, tsp, vlfree);
    soup_s *ls = soup_of(l);
    soup_s *rs = soup_of(r);
    const zn_tol *tol = tsp->ts_dist_tol;
    for (size_t i = 0; i < ls->face_count; ++i) {
        for (size_t j = 0; j < rs->face_count; ++j) {
            face_s *lf = &ls->faces[i];
            face_s *rf = &rs->faces[j];
            bool apart = false;
            for (int k = 0; k < 3; ++k)
                if (lf->box_min[k] > rf->box_max[k]) apart = true;
            if (apart) continue;
            int coplanar = 0;
            point_t isectpt[2] = {{0, 0, 0}, {0, 0, 0}};
            if (!gcv_tri_tri_intersect_with_isectline(ls, rs, lf, rf, &coplanar, isectpt, tol))
                continue;
            // Faces that merely touch at a point give two equal points, and coplanar ones leave
            // both at the origin set above. Neither gives a line to cut along, so such pairs are
            // passed over.
            bool distinct = false;
            for (int k = 0; k < 3; ++k)
                if (fabs(isectpt[0][k] - isectpt[1][k]) >= tol->dist) distinct = true;
            if (!distinct) continue;
            // Each split needs the opposite face's plane from before the cutting. The splits
            // overwrite slots and can move the arrays, so lf and rf must not be used once they
            // have begun.
            face_s lcopy = *lf;
            face_s rcopy = *rf;
            const int lsplit = split_face_single(ls, i, isectpt, &rcopy, tol);
            const int rsplit = split_face_single(rs, j, isectpt, &lcopy, tol);
            // Slot j now holds another face and is visited again. At j = 0 the unsigned index
            // wraps round, and the loop's increment brings it back to 0.
            if (rsplit > 1) --j;
            // The left face itself is gone, so the new occupant of slot i is compared with the
            // right soup from its start.
            if (lsplit > 1) {
                --i;
                break;
            }
        }
    }
    if (tp->tr_op == OP_SUBTRACT) {
        invert(r);
        invert(compose(l, r));
    } else {
        compose(l, r);
    }
    return l;
}

void free_soups(union tree *tp) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_TESS:
            // A leaf that was not converted still holds an NMG region, which is left alone here.
            // Clearing the pointer keeps the freed soup from being taken for a region when the
            // tree is freed.
            if (tp->tr_d.td_r && *reinterpret_cast<uint32_t *>(tp->tr_d.td_r) == SOUP_MAGIC) {
                free_soup(reinterpret_cast<soup_s *>(tp->tr_d.td_r));
                tp->tr_d.td_r = nullptr;
            }
            break;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
            free_soups(tp->tr_b.tb_left);
            free_soups(tp->tr_b.tb_right);
            break;
        default:
            break;
    }
}

// ---- Triangle-triangle intersection ----

fastf_t snap(fastf_t d, const zn_tol *tol) {
    // A corner that almost lies on the other plane counts as on it, so rounding noise cannot flip
    // the sign tests. With a tolerance of 0.0005, 0.0003 becomes 0 and 0.0007 stays.
    return (d > -tol->dist && d < tol->dist) ? 0.0 : d;
}

// The interval of a triangle on the intersection line and its 3D end points; the corner that
// is alone on its side of the other plane is v0.
void interval(const point_t v0, const point_t v1, const point_t v2, fastf_t p0, fastf_t p1,
              fastf_t p2, fastf_t d0, fastf_t d1, fastf_t d2, fastf_t isect[2], point_t pt0,
              point_t pt1) {
    // The signed distance changes evenly along an edge, so it reaches 0 at the fraction t. For d0
    // = 1 and d1 = -3, t is 1 / 4; with p0 = 2 and p1 = 10 the crossing lies at 4 on the chosen
    // axis.
    fastf_t t = d0 / (d0 - d1);
    isect[0] = p0 + (p1 - p0) * t;
    vect_t diff;
    VSUB2(diff, v1, v0);
    VJOIN1(pt0, v0, t, diff);
    t = d0 / (d0 - d2);
    isect[1] = p0 + (p2 - p0) * t;
    VSUB2(diff, v2, v0);
    VJOIN1(pt1, v0, t, diff);
}

// False for a triangle whose three corners lie on the other plane (the coplanar case).
bool intervals(const face_s *f, const fastf_t p[3], const fastf_t d[3], const fastf_t sd[3],
               fastf_t isect[2], point_t pt0, point_t pt1) {
    const point_t *v = f->corners;
    // The snapped distances choose the lone corner, the raw ones place the points. The caller has
    // already dropped triangles wholly on one side, so the lone corner's distance differs from the
    // other two and interval does not divide by 0. Signs +, -, + pick v[1]; 0, 0, + picks v[2].
    if (sd[0] * sd[1] > 0)
        interval(v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1], isect, pt0, pt1);
    else if (sd[0] * sd[2] > 0)
        interval(v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2], isect, pt0, pt1);
    else if (sd[1] * sd[2] > 0 || sd[0] != 0)
        interval(v[0], v[1], v[2], p[0], p[1], p[2], d[0], d[1], d[2], isect, pt0, pt1);
    else if (sd[1] != 0)
        interval(v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2], isect, pt0, pt1);
    else if (sd[2] != 0)
        interval(v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1], isect, pt0, pt1);
    else
        return false;
    return true;
}

bool edges_cross_2d(const fastf_t a0[2], const fastf_t a1[2], const fastf_t b0[2], const fastf_t b1[2]) {
    auto orient = [](const fastf_t *p, const fastf_t *q, const fastf_t *r) {
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    };
    // Segments meet when the ends of each lie on opposite sides of the other, or on it, so
    // touching counts. Four zeros mean one common line, which is not reported as a crossing.
    const fastf_t o1 = orient(a0, a1, b0), o2 = orient(a0, a1, b1);
    const fastf_t o3 = orient(b0, b1, a0), o4 = orient(b0, b1, a1);
    return ((o1 >= 0 && o2 <= 0) || (o1 <= 0 && o2 >= 0)) && ((o3 >= 0 && o4 <= 0) || (o3 <= 0 && o4 >= 0)) &&
           !(o1 == 0 && o2 == 0 && o3 == 0 && o4 == 0);
}

bool point_in_tri_2d(const fastf_t p[2], const fastf_t t[3][2]) {
    fastf_t s[3];
    // All three signs must agree, but either sign will do, since the projection can reverse the
    // winding. A 0 fits both, so points on the border count as inside.
    for (int i = 0; i < 3; ++i) {
        const fastf_t *a = t[i], *b = t[(i + 1) % 3];
        s[i] = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
    }
    return (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
}

bool coplanar_tri_tri(const vect_t n, const face_s *f1, const face_s *f2) {
    // Project onto the plane of the largest normal component.
    int i0 = 1, i1 = 2;
    const fastf_t a0 = fabs(n[0]), a1 = fabs(n[1]), a2 = fabs(n[2]);
    // Dropping the axis where the normal is longest keeps the projected triangles from collapsing
    // into lines. A normal of (0.1, 0.9, 0.2) drops y and keeps x and z.
    if (a0 > a1) {
        if (a0 > a2) {
            i0 = 1;
            i1 = 2;
        } else {
            i0 = 0;
            i1 = 1;
        }
    } else if (a2 > a1) {
        i0 = 0;
        i1 = 1;
    } else {
        i0 = 0;
        i1 = 2;
    }
    fastf_t t1[3][2], t2[3][2];
    for (int k = 0; k < 3; ++k) {
        t1[k][0] = f1->corners[k][i0];
        t1[k][1] = f1->corners[k][i1];
        t2[k][0] = f2->corners[k][i0];
        t2[k][1] = f2->corners[k][i1];
    }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (edges_cross_2d(t1[a], t1[(a + 1) % 3], t2[b], t2[(b + 1) % 3])) return true;
    // With no edges crossing, the triangles are either apart or one lies wholly within the other,
    // so one corner of each settles it.
    return point_in_tri_2d(t1[0], t2) || point_in_tri_2d(t2[0], t1);
}

}  // namespace

extern "C" {

int soup_add_face(struct soup_s *s, const point_t a, const point_t b, const point_t c,
                  const struct zn_tol *tol) {
    plane_t plane;
    zg_make_plane_3pnts(plane, a, b, c, tol);
    add_face(s, a, b, c, plane, SOUP_SIDE_OUT);
    return 0;
}

// Returns the number of pieces: 1 means the face was left whole, 0 that no case matched. Above 1,
// the pieces have been appended and the old face removed, so slot fidx holds a different face. The
// two points may come back swapped in the caller's array.
int split_face_single(struct soup_s *s, unsigned long fidx, point_t isectpt[2],
                      struct face_s *opp_face, const struct zn_tol *tol) {
    if (fidx >= s->face_count) remove_face(s, fidx);  // refused before the face is read
    const face_s f = s->faces[fidx];  // the array may move as faces are added
    int c1 = classify(&f, isectpt[0], tol);
    int c2 = classify(&f, isectpt[1], tol);
    point_t p1, p2;
    VMOVE(p1, isectpt[0]);
    VMOVE(p2, isectpt[1]);
    // Puts the point of the lower class first, so that corner-then-edge and edge-then-corner share
    // one branch below.
    if ((c1 & 0x70) > (c2 & 0x70)) {
        std::swap(c1, c2);
        VMOVE(p1, isectpt[1]);
        VMOVE(p2, isectpt[0]);
        VMOVE(isectpt[0], p1);
        VMOVE(isectpt[1], p2);
    }
    const int k1 = c1 & 0x70, k2 = c2 & 0x70;
    const int a = c1 & 0x0f;
    const point_t *v = f.corners;
    if ((k1 == SOUP_PT_VERTEX && k2 == SOUP_PT_VERTEX) || (k1 == SOUP_PT_EDGE && k2 == SOUP_PT_EDGE))
        return 1;
    if (a > 2) {
        zu_log("Bad a value: %d\n", a);
        zu_bomb("Exploding\n");
    }
    const int next = (a + 1) % 3, prev = (a + 2) % 3;
    if (k1 == SOUP_PT_VERTEX && k2 == SOUP_PT_EDGE) {
        // p2 lies on the opposing plane, so the dot product is positive when v[next] is behind
        // that plane. side is then 1, the piece with v[next] is marked 2 and the one with v[prev]
        // 1; otherwise the marks change places.
        vect_t d;
        VSUB2(d, p2, v[next]);
        const uint32_t side = VDOT(opp_face->plane, d) > 0 ? 1 : 0;
        add_face(s, v[a], p2, v[next], f.plane, side + 1);
        add_face(s, v[a], v[prev], p2, f.plane, 2 - side);
        remove_face(s, fidx);
        return 2;
    }
    if (k1 == SOUP_PT_VERTEX && k2 == SOUP_PT_FACE) {
        // The first point is itself a corner, so joining p2 to all three corners already puts an
        // edge along the cut.
        add_face(s, v[0], v[1], p2, f.plane, 0);
        add_face(s, v[1], v[2], p2, f.plane, 0);
        add_face(s, v[2], v[0], p2, f.plane, 0);
        remove_face(s, fidx);
        return 3;
    }
    if (k1 == SOUP_PT_EDGE && k2 == SOUP_PT_FACE) {
        // p1 divides edge a; two triangles meet along p1-p2 and the other two close the face
        // around p2. For a = 2 the pieces are v2 p1 p2, v0 p2 p1, v0 v1 p2 and v2 p2 v1.
        add_face(s, v[a], p1, p2, f.plane, 0);
        add_face(s, v[next], p2, p1, f.plane, 0);
        add_face(s, v[next], v[prev], p2, f.plane, 0);
        add_face(s, v[a], p2, v[prev], f.plane, 0);
        remove_face(s, fidx);
        return 4;
    }
    if (k1 == SOUP_PT_FACE && k2 == SOUP_PT_FACE) {
        // The pieces below join v[0] to p1 and give p2 the edge from v[1] to v[2], so p1 is made
        // the point nearer v[0]. Only the local copies change places; isectpt keeps its order.
        if (DIST_PNT_PNT(p1, v[0]) > DIST_PNT_PNT(p2, v[0])) {
            point_t t;
            VMOVE(t, p1);
            VMOVE(p1, p2);
            VMOVE(p2, t);
        }
        add_face(s, v[0], p1, v[2], f.plane, 0);
        add_face(s, v[0], v[1], p1, f.plane, 0);
        add_face(s, v[1], p2, p1, f.plane, 0);
        add_face(s, v[2], p1, p2, f.plane, 0);
        add_face(s, v[1], v[2], p2, f.plane, 0);
        remove_face(s, fidx);
        return 5;
    }
    zu_log("derp?\n");
    return 0;
}

// The result is a bit mask: 1 for a cut left face, 2 for a cut right one, 3 for both. Both indices
// must name existing faces, because the faces are copied before anything else.
int split_face(struct soup_s *left, unsigned long left_idx, struct soup_s *right,
               unsigned long right_idx, const struct zn_tol *tol) {
    face_s lf = left->faces[left_idx];
    face_s rf = right->faces[right_idx];
    int coplanar = 0;
    point_t isectpt[2] = {{0, 0, 0}, {0, 0, 0}};
    if (!gcv_tri_tri_intersect_with_isectline(left, right, &lf, &rf, &coplanar, isectpt, tol) ||
        coplanar)
        return 0;
    int ret = 0;
    if (split_face_single(left, left_idx, isectpt, &rf, tol) > 1) ret |= 1;
    if (split_face_single(right, right_idx, isectpt, &lf, tol) > 1) ret |= 2;
    return ret;
}

// Returns left_tree with its soup unchanged. The counts go straight to standard output and the
// faces through the log, so holding back the log silences only the faces.
union tree *compose(union tree *left_tree, union tree *right_tree) {
    soup_s *l = soup_of(left_tree);
    soup_s *r = soup_of(right_tree);
    printf("Composing! %lu %lu\n", static_cast<unsigned long>(l->face_count),
           static_cast<unsigned long>(r->face_count));
    report_soup("left", l);
    report_soup("right", r);
    return left_tree;
}

int gcv_tri_tri_intersect_with_isectline(struct soup_s *, struct soup_s *, struct face_s *f1,
                                         struct face_s *f2, int *coplanar, point_t *isectpt,
                                         const struct zn_tol *tol) {
    fastf_t dv[3], sdv[3], du[3], sdu[3];
    // Face 2's corners against face 1's plane.
    for (int i = 0; i < 3; ++i) {
        dv[i] = VDOT(f1->plane, f2->corners[i]) - f1->plane[3];
        sdv[i] = snap(dv[i], tol);
    }
    // Three corners strictly on one side cannot reach the plane. A snapped 0 makes a product 0, so
    // a touching triangle goes on to the full test.
    if (sdv[0] * sdv[1] > 0 && sdv[0] * sdv[2] > 0) return 0;
    for (int i = 0; i < 3; ++i) {
        du[i] = VDOT(f2->plane, f1->corners[i]) - f2->plane[3];
        sdu[i] = snap(du[i], tol);
    }
    if (sdu[0] * sdu[1] > 0 && sdu[0] * sdu[2] > 0) return 0;

    // The planes meet in a line along this direction. Positions are measured on the axis where it
    // is longest, which keeps their order along the line without normalising; for (0.1, -0.8, 0.3)
    // that is y.
    vect_t dir;
    VCROSS(dir, f1->plane, f2->plane);
    int index = 0;
    fastf_t max = fabs(dir[0]);
    if (fabs(dir[1]) > max) {
        max = fabs(dir[1]);
        index = 1;
    }
    if (fabs(dir[2]) > max) index = 2;

    fastf_t pu[3], pv[3];
    for (int i = 0; i < 3; ++i) {
        pu[i] = f1->corners[i][index];
        pv[i] = f2->corners[i][index];
    }
    fastf_t is1[2], is2[2];
    point_t a1, a2, b1, b2;
    *coplanar = 0;
    // Here all three corners lie on the other plane, so there is no single line: only the overlap
    // is reported and isectpt stays untouched.
    if (!intervals(f1, pu, du, sdu, is1, a1, a2)) {
        *coplanar = 1;
        return coplanar_tri_tri(f1->plane, f1, f2) ? 1 : 0;
    }
    if (!intervals(f2, pv, dv, sdv, is2, b1, b2)) {
        *coplanar = 1;
        return coplanar_tri_tri(f1->plane, f1, f2) ? 1 : 0;
    }

    int smallest1 = 0, smallest2 = 0;
    // Sorts the interval upwards. The 3D points are not moved along, so smallest1 and smallest2
    // remember which of them belongs to the low end.
    if (is1[0] > is1[1]) {
        std::swap(is1[0], is1[1]);
        smallest1 = 1;
    }
    if (is2[0] > is2[1]) {
        std::swap(is2[0], is2[1]);
        smallest2 = 1;
    }
    if (is1[1] < is2[0] || is2[1] < is1[0]) return 0;

    // The shared stretch runs from the higher low end to the lower high end. With [1, 5] for face
    // 1 and [3, 8] for face 2, it starts at face 2's point at 3 and stops at face 1's point at 5.
    // Intervals that meet in a single value give two coinciding points.
    if (is2[0] < is1[0]) {
        VMOVE(isectpt[0], smallest1 == 0 ? a1 : a2);
        if (is2[1] < is1[1]) {
            VMOVE(isectpt[1], smallest2 == 0 ? b2 : b1);
        } else {
            VMOVE(isectpt[1], smallest1 == 0 ? a2 : a1);
        }
    } else {
        VMOVE(isectpt[0], smallest2 == 0 ? b1 : b2);
        if (is2[1] > is1[1]) {
            VMOVE(isectpt[1], smallest1 == 0 ? a2 : a1);
        } else {
            VMOVE(isectpt[1], smallest2 == 0 ? b2 : b1);
        }
    }
    return 1;
}

union tree *gcv_bottess_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                   union tree *curtree, void *client_data) {
    if (!pathp || !tsp || !curtree) {
        zu_log("INTERNAL ERROR: gcv_region_end missing parameters\n");
        return nullptr;
    }
    RT_CK_FULL_PATH(pathp);
    RT_CK_TREE(curtree);
    ZG_CK_TESS_TOL(tsp->ts_tess_tol);
    ZN_CK_TOL(tsp->ts_dist_tol);
    NMG_CK_MODEL(tsp->ts_m ? *tsp->ts_m : nullptr);
    if (curtree->tr_op == OP_NOP) return curtree;
    evaluate(curtree, tsp, static_cast<zu_list *>(client_data));
    // The composition step keeps nothing of the soups: they go before the walker frees the tree.
    free_soups(curtree);
    return curtree;
}

int gcv_bottess(int argc, const char **argv, struct db_i *dbip, struct zg_tess_tol *ttol,
                struct zu_list *vlfree) {
    db_tree_state state;
    db_init_db_tree_state(&state, dbip);
    // The callbacks need a distance tolerance and a model beside the tessellation tolerance.
    zn_tol tol = ZN_TOL_INIT_ZERO;
    rt_tol_default(&tol);
    model *m = nmg_mm();
    // The state holds the addresses of tol and m, so both must outlive the walk, and m is freed
    // only after it.
    state.ts_tess_tol = ttol;
    state.ts_dist_tol = &tol;
    state.ts_m = &m;
    if (db_walk_tree(dbip, argc, argv, 1, &state, nullptr, gcv_bottess_region_end,
                     rt_booltree_leaf_tess, vlfree) < 0)
        zu_log("gcv_bottess: db_walk_tree failure\n");
    nmg_km(m);
    zu_avs_free(&state.ts_attrs);
    // A failed walk is only logged; the result is 0 either way.
    return 0;
}

}  // extern "C"
