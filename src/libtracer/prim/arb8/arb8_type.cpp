// The ARB8 record's tables, the classification of its eight points into ARB4..ARB8, the test for
// non-standard encodings, validation, the edge-coincidence check and the concavity test.

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zg/plane.h>
#include <zg/tri.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "arb8_private.h"

// Rows run from ARB4 to ARB8 and hold one-based corner numbers, with 0 for an unused slot. They
// number the distinct corners, not the stored positions: corner n of a type is stored at
// kTypeVertices[type - 4][n - 1]. ARB6 face 2 3 6 5 thus means positions 1 2 6 4, which is the
// matching row of kFaces.
extern "C" const int16_t rt_arb_vertices[5][6][4] = {
    {{1, 2, 3, 0}, {1, 2, 4, 0}, {2, 3, 4, 0}, {1, 3, 4, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 2, 3, 4}, {1, 2, 5, 0}, {2, 3, 5, 0}, {3, 4, 5, 0}, {1, 4, 5, 0}, {0, 0, 0, 0}},
    {{1, 2, 3, 4}, {2, 3, 6, 5}, {1, 5, 6, 4}, {1, 2, 5, 0}, {3, 4, 6, 0}, {0, 0, 0, 0}},
    {{1, 2, 3, 4}, {5, 6, 7, 0}, {1, 4, 5, 0}, {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 3, 7, 5}},
    {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 3, 7, 8}},
};

// V1 to V8 map to pt[0] to pt[7], so the names count from one and the storage from zero. The entry
// with the null name ends the table and must stay last.
extern "C" const struct zu_structparse rt_arb_parse[] = {
    {"%f", 3, "V1", offsetof(rt_arb_internal, pt[0]), nullptr, nullptr, nullptr},
    {"%f", 3, "V2", offsetof(rt_arb_internal, pt[1]), nullptr, nullptr, nullptr},
    {"%f", 3, "V3", offsetof(rt_arb_internal, pt[2]), nullptr, nullptr, nullptr},
    {"%f", 3, "V4", offsetof(rt_arb_internal, pt[3]), nullptr, nullptr, nullptr},
    {"%f", 3, "V5", offsetof(rt_arb_internal, pt[4]), nullptr, nullptr, nullptr},
    {"%f", 3, "V6", offsetof(rt_arb_internal, pt[5]), nullptr, nullptr, nullptr},
    {"%f", 3, "V7", offsetof(rt_arb_internal, pt[6]), nullptr, nullptr, nullptr},
    {"%f", 3, "V8", offsetof(rt_arb_internal, pt[7]), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace arb8 {

// Zero-based stored positions, four per face even for a triangle, whose spare slot names a
// coincident point: ARB5 face 4 0 1 5 has 4 and 5 on the apex. Rows of -1 are unused faces. Face
// order within a type must agree with kVertexPlanes, which refers to faces by index.
const int kFaces[5][6][4] = {
    {{0, 1, 2, 3}, {0, 1, 4, 5}, {1, 2, 4, 5}, {0, 2, 4, 5}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
    {{0, 1, 2, 3}, {4, 0, 1, 5}, {4, 1, 2, 5}, {4, 2, 3, 5}, {4, 3, 0, 5}, {-1, -1, -1, -1}},
    {{0, 1, 2, 3}, {1, 2, 6, 4}, {0, 4, 6, 3}, {4, 1, 0, 5}, {6, 2, 3, 7}, {-1, -1, -1, -1}},
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 4, 7}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 2, 6, 4}},
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}},
};

// For each type and stored position, three faces (indices into the type's kFaces row) that contain
// that point. Coincident positions get faces through the same point; where more than three meet,
// as at the ARB5 apex, three of them are listed.
const int kVertexPlanes[5][8][3] = {
    {{0, 1, 3}, {0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
    {{0, 1, 4}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {1, 2, 4}, {1, 2, 4}, {1, 2, 4}, {1, 2, 4}},
    {{0, 2, 3}, {0, 1, 3}, {0, 1, 4}, {0, 2, 4}, {1, 2, 3}, {1, 2, 3}, {1, 2, 4}, {1, 2, 4}},
    {{0, 2, 4}, {0, 3, 4}, {0, 3, 5}, {0, 2, 5}, {1, 4, 5}, {1, 3, 4}, {1, 3, 5}, {1, 2, 4}},
    {{0, 2, 4}, {0, 3, 4}, {0, 3, 5}, {0, 2, 5}, {1, 2, 4}, {1, 3, 4}, {1, 3, 5}, {1, 2, 5}},
};

// The stored positions that stand for a type's distinct corners, padded with -1. ARB6 skips 5 and
// 7 because they repeat 4 and 6; ARB7 skips 7 because it repeats 4.
const int kTypeVertices[5][8] = {
    {0, 1, 2, 4, -1, -1, -1, -1}, {0, 1, 2, 3, 4, -1, -1, -1}, {0, 1, 2, 3, 4, 6, -1, -1},
    {0, 1, 2, 3, 4, 5, 6, -1},    {0, 1, 2, 3, 4, 5, 6, 7},
};

const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 5},
                           {4, 5}, {5, 6}, {6, 7}, {4, 7}, {2, 6}, {3, 7}};

// A null matrix means identity.
void xform_pnt(point_t out, const mat_t mat, const point_t p) {
    point_t in;
    // The copy lets out and p be the same array; without it the transform could read coordinates
    // it had already overwritten.
    VMOVE(in, p);
    if (!mat) {
        VMOVE(out, in);
        return;
    }
    MAT4X3PNT(out, mat, in);
}

// Sums the signed tetrahedra that the origin forms with each triangle; the parts outside the solid
// cancel. This needs a closed surface with all triangles wound the same way, though either way
// will do because of the fabs. For a unit corner tetrahedron at the origin only the slanted face
// counts: 1 / 6.
double hull_volume(const int *faces, int nfaces, const point_t *pts) {
    double sum = 0.0;
    for (int f = 0; f < nfaces; f++) {
        const fastf_t *a = pts[faces[3 * f]];
        const fastf_t *b = pts[faces[3 * f + 1]];
        const fastf_t *c = pts[faces[3 * f + 2]];
        vect_t bxc;
        VCROSS(bxc, b, c);
        sum += VDOT(a, bxc);
    }
    return fabs(sum) / 6.0;
}

}  // namespace arb8

using namespace arb8;

namespace {

// Edge pairs tested by rt_arb_check_points for ARB4..ARB7 (ARB8 uses the edge list).
struct PairList {
    // Pairs in use. The rest of p is zero-filled, and reading it would compare position 0 with
    // itself and report a collapsed edge.
    int n;
    int p[11][2];
};
// Indexed by type - 4, with stored positions that suit each type's coincidences; ARB6, for
// example, reaches its second top point through position 7, which repeats 6.
const PairList kCheckPairs[4] = {
    {6, {{0, 1}, {1, 2}, {2, 0}, {0, 4}, {1, 4}, {2, 4}}},
    {8, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}},
    {8, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 7}, {3, 7}}},
    {11, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 5}, {4, 5}, {5, 6}, {2, 6}, {4, 6}, {3, 4}}},
};

// True when the quadrilateral u0..u3 crosses itself: its points projected into the face plane,
// each of the two ways of cutting it along a diagonal leaves two triangles that overlap with
// area. A convex face overlaps on neither cut, a dart-shaped one on one cut only.
bool face_twisted(const point_t pts[8], const int u[4], const plane_t plane) {
    // A face may be slightly out of plane, so each point is moved along the normal by its distance
    // d before the coplanar test. The plane's normal must have unit length for d to be that
    // distance.
    point_t q[4];
    for (int k = 0; k < 4; k++) {
        double d = VDOT(plane, pts[u[k]]) - plane[3];
        VJOIN1(q[k], pts[u[k]], -d, plane);
    }
    // For the bow-tie (0,0) (1,1) (1,0) (0,1), the first cut's triangles share the area (0,0)
    // (1,0) (.5,.5) and the second cut's share (.5,.5) (1,1) (0,1), so both cuts overlap and the
    // face is twisted.
    int cut1 = zg_tri_tri_isect_coplanar(q[0], q[1], q[2], q[0], q[2], q[3], 1);
    int cut2 = zg_tri_tri_isect_coplanar(q[0], q[1], q[3], q[1], q[2], q[3], 1);
    return cut1 == 1 && cut2 == 1;
}

}  // namespace

namespace arb8 {

// Splits a face into one or two triangles after dropping coincident points. It fails, with ntris
// left at 0, when fewer than three points remain, when no three of them span a plane, or when the
// face crosses itself.
bool face_tris(FaceTris *out, const point_t pts[8], const int face[4], const zn_tol *tol) {
    int *u = out->u;
    const int k = out->k = arb_face_unique_pts(u, pts, face, tol);
    out->ntris = 0;
    if (k < 3) return false;
    static const int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    plane_t plane;
    bool have_plane = false;
    // The first three points may be collinear while the face still has area, so the other triples
    // are tried. With k = 3 only the first triple qualifies, since the rest use index 3.
    for (const auto &t : kTriples) {
        if (t[2] >= k) continue;
        if (zg_make_plane_3pnts(plane, pts[u[t[0]]], pts[u[t[1]]], pts[u[t[2]]], tol) == 0) {
            have_plane = true;
            break;
        }
    }
    if (!have_plane || (k == 4 && face_twisted(pts, u, plane))) return false;
    out->tri[0][0] = u[0];
    out->tri[0][1] = u[1];
    out->tri[0][2] = u[2];
    out->ntris = 1;
    if (k == 4) {
        out->tri[1][0] = u[0];
        out->tri[1][1] = u[2];
        out->tri[1][2] = u[3];
        out->ntris = 2;
    }
    return true;
}

// Corners are matched by stored position, not by distance. In an ARB8, adjacent faces share two
// positions and are skipped, which leaves the three opposite pairs, each with up to four triangle
// tests.
bool faces_cross(const FaceTris &a, const FaceTris &b, const point_t pts[8]) {
    int common = 0;
    for (int x = 0; x < a.k; x++)
        for (int y = 0; y < b.k; y++)
            if (a.u[x] == b.u[y]) common++;
    if (common >= 2) return false;  // neighbouring faces
    for (int i = 0; i < a.ntris; i++) {
        for (int j = 0; j < b.ntris; j++) {
            const int *ta = a.tri[i], *tb = b.tri[j];
            bool share = false;
            for (int x = 0; x < 3; x++)
                for (int y = 0; y < 3; y++)
                    if (ta[x] == tb[y]) share = true;
            // Triangles with a common corner always touch there, which would count as a crossing;
            // ARB5 side faces on opposite sides of the apex are such a case.
            if (share) continue;
            if (zg_tri_tri_isect(pts[ta[0]], pts[ta[1]], pts[ta[2]], pts[tb[0]], pts[tb[1]],
                                 pts[tb[2]]))
                return true;
        }
    }
    return false;
}

}  // namespace arb8

extern "C" {

// Sorts the eight positions into at most two groups of coincident points and derives the type from
// how many stay ungrouped. groups[0] and groups[1] receive the group sizes, the members follow
// from groups[2], and unused slots of both arrays become -1. The return value is the ungrouped
// count, not the type; on 0 the pattern is unknown and *cgtype is left unwritten.
int rt_arb_get_cgtype(int *cgtype, const struct rt_arb_internal *arb, const struct zn_tol *tol,
                      int ungrouped[8], int groups[11]) {
    RT_ARB_CK_MAGIC(arb);
    ZN_CK_TOL(tol);

    groups[0] = groups[1] = 0;
    int s = 2;  // write position
    int g = 0;  // groups closed so far
    int a = 1;  // position before the current group
    for (int i = 0; i < 7; i++) {
        bool written = false;
        // A provisional leader: if nothing coincides with i, s does not move and the next i
        // overwrites it.
        groups[s] = i;
        for (int j = i + 1; j < 8; j++) {
            if (!coincide(arb->pt[i], arb->pt[j], tol->dist)) continue;
            // Keeps the last write at groups[10], the end of the array.
            if (s >= 10) break;
            groups[++s] = j;
            written = true;
        }
        if (!written) continue;
        // For ARB4 with 3 on 0 and 4 to 7 together, the first group ends at s = 3 with a = 1, size
        // 2; the second then ends at s = 7 with a = 3, size 4.
        groups[g] = s - a;
        // Without this stop, an apex group 4 5 6 7 would be found again from position 5 as a
        // second group.
        if (s == 5 && groups[5] > 5) break;  // a group of four reaching 6 or 7: the ARB5 apex
        if (g == 1) break;
        g = 1;
        a = s;
        s++;
    }

    // Wipes a leftover provisional leader. For an ARB7, sizes 2 and 0 give m = 4, so the stale
    // entry in groups[4] is cleared.
    int m = groups[0] + groups[1] + 2;
    for (int k = m; k <= 10; k++) groups[k] = -1;

    int n = 0;
    for (int i = 0; i < 8; i++) {
        bool grouped = false;
        for (int k = 2; k < m && k <= 10; k++) {
            if (groups[k] == i) {
                grouped = true;
                break;
            }
        }
        if (!grouped) ungrouped[n++] = i;
    }
    for (int k = n; k < 8; k++) ungrouped[k] = -1;

    // ARB4 leaves two positions ungrouped (a pair and a four), ARB7 six (one pair). Four remain
    // for both ARB5 and ARB6, told apart by whether the first group is the apex four or a pair. A
    // lone group of three leaves five and is rejected.
    switch (n) {
        case 2:
            *cgtype = 4;
            return n;
        case 4:
            *cgtype = groups[0] == 2 ? 6 : 5;
            return n;
        case 6:
            *cgtype = 7;
            return n;
        case 8:
            *cgtype = 8;
            return n;
        default:
            zu_log("rt_arb_get_cgtype: bad number of unique vectors (%d)\n", n);
            return 0;
    }
}

// Returns 4 to 8, or 0 for an unrecognised pattern. It looks only at which points coincide, so a
// nonzero type says nothing about planarity or twisting. A record of another primitive type is
// fatal.
int rt_arb_std_type(const struct rt_db_internal *ip, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    ZN_CK_TOL(tol);
    if (ip->idb_type != ID_ARB8) zu_bomb("rt_arb_std_type: not ARB!\n");
    const rt_arb_internal *arb = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(arb);
    int type = 0;
    int ungrouped[8], groups[11];
    if (rt_arb_get_cgtype(&type, arb, tol, ungrouped, groups) == 0) return 0;
    return type;
}

// Maps each position to the first one of its group, so eq[i] == i marks a distinct point; an ARB5
// gives 0 1 2 3 4 4 4 4. Taking eq[j] rather than j chains groups, so a member can lie farther
// than the tolerance from its representative. The comparison is strict: with tol_sq of 0 even
// identical points stay separate.
void arb_equiv_map(const struct rt_arb_internal *arb, int eq[8], fastf_t tol_sq) {
    RT_ARB_CK_MAGIC(arb);
    eq[0] = 0;
    for (int i = 1; i < 8; i++) {
        eq[i] = i;
        for (int j = i - 1; j >= 0; j--) {
            if (DIST_PNT_PNT_SQ(arb->pt[i], arb->pt[j]) < tol_sq) {
                eq[i] = eq[j];
                break;
            }
        }
    }
}

int rt_arb_nonstandard_encoding(const struct rt_arb_internal *arb, fastf_t tol_sq) {
    RT_ARB_CK_MAGIC(arb);
    int eq[8];
    arb_equiv_map(arb, eq, tol_sq);
    for (int i = 4; i < 8; i++)
        if (eq[i] <= 3) return 1;  // a top point on a base point
    int k = 0;
    for (int i = 0; i < 8; i++)
        if (eq[i] == i) k++;
    if (eq[1] == 1 && eq[2] == 2 && eq[3] == 3) {
        // Six distinct points must be the ARB6 pattern; eight, seven or five are standard.
        if (k == 6 && !(eq[5] == 4 && eq[7] == 6)) return 1;
        return 0;
    }
    // With a coincidence in the base, only four distinct points are accepted, as in 0 1 2 0 4 4 4
    // 4.
    return k == 4 ? 0 : 1;
}

// Keeps the first of each set of coincident points, in face order, and pads u with -1. ARB5 face 4
// 0 1 5 gives u = 4 0 1 -1 and returns 3. Negative table entries are skipped.
int arb_face_unique_pts(int u[4], const point_t pts[8], const int face[4],
                        const struct zn_tol *tol) {
    ZN_CK_TOL(tol);
    int n = 0;
    for (int k = 0; k < 4; k++) {
        int p = face[k];
        if (p < 0 || p > 7) continue;
        bool dup = false;
        for (int m = 0; m < n; m++) {
            if (coincide(pts[p], pts[u[m]], tol->dist)) {
                dup = true;
                break;
            }
        }
        if (!dup) u[n++] = p;
    }
    for (int k = n; k < 4; k++) u[k] = -1;
    return n;
}

// Returns -1 when the two ends of a listed edge coincide, otherwise 0. A type outside 4 to 8 has
// no list and also yields 0, so 0 does not confirm the type.
int rt_arb_check_points(struct rt_arb_internal *arb, int type, const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    ZN_CK_TOL(tol);
    if (type < 4 || type > 8) return 0;
    if (type == 8) {
        for (const auto &e : kEdges)
            if (coincide(arb->pt[e[0]], arb->pt[e[1]], tol->dist)) return -1;
        return 0;
    }
    const PairList &pl = kCheckPairs[type - 4];
    for (int k = 0; k < pl.n; k++)
        if (coincide(arb->pt[pl.p[k][0]], arb->pt[pl.p[k][1]], tol->dist)) return -1;
    return 0;
}

// In a convex solid the midpoint of any two corners lies behind every face plane, so one midpoint
// in front of a plane by more than t proves concavity. Each plane comes from just three of its
// face's points. A null tol is allowed.
int arb_is_concave(const struct rt_arb_internal *arb, const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    if (tol) ZN_CK_TOL(tol);

    point_t c = {0.0, 0.0, 0.0};
    for (int i = 0; i < 8; i++) VADD2(c, c, arb->pt[i]);
    VSCALE(c, c, 1.0 / 8.0);

    // Each face through a reference point and two more (stored positions, 0-based).
    static const int kFacePts[6][3] = {{3, 2, 1}, {4, 5, 6}, {4, 7, 3},
                                       {2, 5, 6}, {1, 5, 4}, {7, 6, 2}};
    vect_t nrm[6];
    for (int f = 0; f < 6; f++) {
        const fastf_t *ref = arb->pt[kFacePts[f][0]];
        vect_t e1, e2, n, toc;
        VSUB2(e1, arb->pt[kFacePts[f][1]], ref);
        VSUB2(e2, arb->pt[kFacePts[f][2]], ref);
        VCROSS(n, e1, e2);
        double len = MAGNITUDE(n);
        // A collapsed face gets a zero normal; its dot products are then 0, so it can never report
        // concavity.
        if (len < 2.220446049250313e-16) {
            VSETALL(n, 0.0);
        } else {
            VSCALE(n, n, 1.0 / len);
        }
        VSUB2(toc, c, ref);
        // Turns the normal away from the centroid, so that a positive distance below means
        // outside.
        if (VDOT(n, toc) > 0.0) VREVERSE(n, n);
        VMOVE(nrm[f], n);
    }

    point_t lo, hi;
    VMOVE(lo, arb->pt[0]);
    VMOVE(hi, arb->pt[0]);
    for (int i = 1; i < 8; i++) VMINMAX(lo, hi, arb->pt[i]);
    double extent = fmax(hi[0] - lo[0], fmax(hi[1] - lo[1], hi[2] - lo[2]));
    // The margin grows with the solid: an extent of 100 gives at least 0.01, so rounding on large
    // coordinates is not taken for concavity.
    double t = fmax(tol ? tol->dist : 0.0005, 1e-4 * extent);

    for (int i = 0; i < 8; i++) {
        for (int j = i + 1; j < 8; j++) {
            point_t mid;
            VADD2(mid, arb->pt[i], arb->pt[j]);
            VSCALE(mid, mid, 0.5);
            for (int f = 0; f < 6; f++) {
                vect_t d;
                VSUB2(d, mid, arb->pt[kFacePts[f][0]]);
                if (VDOT(nrm[f], d) > t) return 1;
            }
        }
    }
    return 0;
}

// Returns a mask of RT_ARB_ flags, 0 when nothing was found, and stores the same value in *flags.
// msgs, tol and flags may each be null. The first two checks return at once because the later ones
// choose their face table by type and rely on the standard layout; after that, findings
// accumulate.
int rt_arb_validate(struct zu_vls *msgs, const struct rt_arb_internal *arb,
                    const struct zn_tol *tol, int *flags) {
    RT_ARB_CK_MAGIC(arb);
    if (!tol) tol = &kStdTol;
    ZN_CK_TOL(tol);

    int result = 0;
    auto done = [&](int f) {
        if (flags) *flags = f;
        return f;
    };

    int type = 0;
    int ungrouped[8], groups[11];
    if (rt_arb_get_cgtype(&type, arb, tol, ungrouped, groups) == 0) {
        if (msgs) zu_vls_printf(msgs, "invalid ARB vertex equivalence pattern\n");
        return done(RT_ARB_TWISTED);
    }
    // The type alone is not enough: a record whose only coincidence is 4 on 0 has six ungrouped
    // positions and is typed ARB7, yet the ARB7 faces do not fit it.
    if (rt_arb_nonstandard_encoding(arb, tol->dist_sq)) {
        if (msgs) zu_vls_printf(msgs, "non-standard vertex ordering/encoding\n");
        return done(RT_ARB_NONSTANDARD);
    }

    const int(*faces)[4] = kFaces[type - 4];
    const int nfaces = kFaceCount[type - 4];

    bool bad_face[6] = {false, false, false, false, false, false};
    for (int f = 0; f < nfaces; f++) {
        point_t q[4];
        for (int k = 0; k < 4; k++) VMOVE(q[k], arb->pt[faces[f][k]]);
        if (zg_coplanar_pts(q, 4, tol) == 0) {
            bad_face[f] = true;
            result |= RT_ARB_NONPLANAR;
        }
    }
    if ((result & RT_ARB_NONPLANAR) && msgs) {
        zu_vls_printf(msgs, "non-coplanar face(s):");
        const char *sep = "";
        for (int f = 0; f < nfaces; f++) {
            if (!bad_face[f]) continue;
            char name[48];
            // Printed one-based, so face 1 2 6 5 appears as 2376.
            snprintf(name, sizeof(name), "%d%d%d%d", faces[f][0] + 1, faces[f][1] + 1,
                     faces[f][2] + 1, faces[f][3] + 1);
            zu_vls_printf(msgs, "%s %s", sep, name);
            sep = ",";
        }
        zu_vls_printf(msgs, "\n");
    }

    // The concavity test takes each plane from three corners, which represents the face only if
    // the fourth lies in it too.
    if (!(result & RT_ARB_NONPLANAR) && type == 8 && arb_is_concave(arb, tol)) {
        result |= RT_ARB_CONCAVE;
        if (msgs) zu_vls_printf(msgs, "concave ARB volume\n");
    }

    // Twisted or crossing faces.
    FaceTris ft[6];
    // Also guards ft: the first failing face ends the loop with later entries unfilled, and the
    // crossing loop is then skipped entirely.
    bool twisted = false;
    for (int f = 0; f < nfaces && !twisted; f++)
        twisted = !face_tris(&ft[f], arb->pt, faces[f], tol);
    for (int a = 0; a < nfaces && !twisted; a++)
        for (int b = a + 1; b < nfaces && !twisted; b++)
            twisted = faces_cross(ft[a], ft[b], arb->pt);

    if (twisted) {
        result |= RT_ARB_TWISTED;
        if (msgs) zu_vls_printf(msgs, "twisted/self-intersecting ARB face definition\n");
    }
    return done(result);
}

}  // extern "C"
