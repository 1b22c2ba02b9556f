// Whole-mesh measures, compaction of unused vertices, order-independent comparison and hashing.
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/hash.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "trimesh_private.h"

using zg_trimesh_detail::faces_in_range;
using zg_trimesh_detail::tri_area;

namespace {

// A copy of one vertex that carries its place in the caller's array, so the coordinates can be
// sorted freely while faces are still translated through index.
struct SortedPoint {
    fastf_t x, y, z;
    int64_t index;
};

// Coordinates closer than SMALL_FASTF count as equal and hand the decision to the next axis; z is
// the last axis and is compared exactly.
bool point_before(const SortedPoint &a, const SortedPoint &b) {
    if (std::fabs(a.x - b.x) >= SMALL_FASTF) return a.x < b.x;
    if (std::fabs(a.y - b.y) >= SMALL_FASTF) return a.y < b.y;
    return a.z < b.z;
}

std::vector<SortedPoint> sorted_points(const point_t *pts, size_t num_pts) {
    std::vector<SortedPoint> list(num_pts);
    for (size_t i = 0; i < num_pts; i++) list[i] = {pts[i][0], pts[i][1], pts[i][2], (int64_t)i};
    std::sort(list.begin(), list.end(), point_before);
    return list;
}

// Caller's vertex index -> position in the sorted list.
std::vector<size_t> sorted_positions(const std::vector<SortedPoint> &list) {
    // This inverts the permutation held in the list: if list[0].index is 7, then pos[7] becomes 0.
    // Each caller index occurs once, so every slot gets filled.
    std::vector<size_t> pos(list.size());
    for (size_t i = 0; i < list.size(); i++) pos[(size_t)list[i].index] = i;
    return pos;
}

// Rounds to the nearest integer, halves away from zero.
fastf_t round_half_away(fastf_t v) {
    // Negative values are mirrored because floor rounds downwards: -2.5 gives -floor(3.0) = -3,
    // whereas floor(-2.5 + 0.5) would give -2.
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

}  // namespace

extern "C" {

// Sums the triangle areas. A negative result marks unusable input, so callers must test for it
// before using the value; an empty mesh is valid and gives 0.
fastf_t zg_trimesh_area(const int *faces, size_t num_faces, const point_t *pts, size_t num_pts) {
    if (!faces || !pts) return -1.0;
    if (num_faces == 0 || num_pts == 0) return 0.0;
    // The range check has to come before the loop, which indexes pts with the face values
    // directly.
    if (!faces_in_range(faces, num_faces, num_pts)) return -1.0;
    fastf_t area = 0.0;
    for (size_t i = 0; i < num_faces; i++)
        area += tri_area(pts[faces[3 * i]], pts[faces[3 * i + 1]], pts[faces[3 * i + 2]]);
    return area;
}

// Adds up the signed volumes of the tetrahedra spanned by the origin and each face, a . (b x c) /
// 6. On a closed, consistently wound mesh the parts outside the solid cancel, so the origin may
// lie anywhere. For the corner tetrahedron with unit legs, only the slanted face contributes: 1 /
// 6.
fastf_t zg_trimesh_volume(const int *faces, size_t num_faces, const point_t *pts, size_t num_pts) {
    if (!faces || !pts) return -1.0;
    if (num_faces == 0 || num_pts == 0) return 0.0;
    if (!faces_in_range(faces, num_faces, num_pts)) return -1.0;
    fastf_t vol = 0.0;
    for (size_t i = 0; i < num_faces; i++) {
        const fastf_t *a = pts[faces[3 * i]];
        const fastf_t *b = pts[faces[3 * i + 1]];
        const fastf_t *c = pts[faces[3 * i + 2]];
        vect_t bc;
        VCROSS(bc, b, c);
        vol += VDOT(a, bc);
    }
    // The sign depends only on whether the faces wind outward or inward, so dropping it gives an
    // inside-out mesh the same volume.
    return std::fabs(vol / 6.0);
}

// Bounds only the vertices that faces refer to, so stray points do not widen the box. When the
// corner pointers are valid but the mesh is not, the call returns -1 and leaves an inverted box,
// with min at +infinity and max at -infinity.
int zg_trimesh_aabb(point_t min, point_t max, const int *faces, size_t num_faces,
                    const point_t *pts, size_t num_pts) {
    if (!min || !max) return -1;
    const fastf_t inf = std::numeric_limits<fastf_t>::infinity();
    VSET(min, inf, inf, inf);
    VSET(max, -inf, -inf, -inf);
    if (!faces || !pts || num_faces == 0 || num_pts == 0) return -1;
    if (!faces_in_range(faces, num_faces, num_pts)) return -1;

    // Marking first means a vertex shared by several faces is compared only once.
    zu_bitv *used = zu_bitv_new(num_pts);
    for (size_t i = 0; i < 3 * num_faces; i++) {
        zu_bitv_set(used, (size_t)faces[i]);
    }
    for (size_t v = 0; v < num_pts; v++) {
        if (!zu_bitv_test(used, v)) continue;
        for (int k = 0; k < 3; k++) {
            if (min[k] > pts[v][k]) min[k] = pts[v][k];
            if (max[k] < pts[v][k]) max[k] = pts[v][k];
        }
    }
    // A flat box keeps a nonzero extent.
    for (int k = 0; k < 3; k++) {
        if (std::fabs(min[k] - max[k]) < SMALL_FASTF) {
            min[k] -= SMALL_FASTF;
            max[k] += SMALL_FASTF;
        }
    }
    zu_bitv_free(used);
    return 0;
}

// Builds compact copies of the arrays and returns the unchanged face count, or -1. Face order and
// winding are kept. The caller must make sure that every index is valid for pts, and owns both
// zu_calloc arrays afterwards.
int zg_trimesh_3d_gc(int **ofaces, point_t **opnts, int *n_opnts, const int *faces, int num_faces,
                     const point_t *pts) {
    if (!ofaces || !opnts || !n_opnts || !faces || !pts || num_faces < 1) return -1;
    // Without a point count only negative indices can be caught here.
    for (size_t i = 0; i < 3 * (size_t)num_faces; i++)
        if (faces[i] < 0) return -1;

    // The set removes repeats and sorts, so kept vertices stay in their relative order: indices 7,
    // 2, 7, 9 are renumbered 2 to 0, 7 to 1 and 9 to 2.
    std::set<int> used(faces, faces + 3 * (size_t)num_faces);
    point_t *np = (point_t *)zu_calloc(used.size(), sizeof(point_t), "new points array");
    int *nf = (int *)zu_calloc(3 * (size_t)num_faces, sizeof(int), "new faces array");
    std::map<int, int> renumber;
    int next = 0;
    for (int v : used) {
        VMOVE(np[next], pts[v]);
        renumber[v] = next++;
    }
    for (size_t i = 0; i < 3 * (size_t)num_faces; i++) nf[i] = renumber[faces[i]];
    *ofaces = nf;
    *opnts = np;
    *n_opnts = next;
    return num_faces;
}

// Returns 0 for a match and 1 for a difference or unusable input. Vertices are matched by sorted
// position, so their numbering may differ between the meshes, but face k is compared with face k.
int zg_trimesh_diff(const int *faces1, size_t num_faces1, const point_t *pts1, size_t num_pts1,
                    const int *faces2, size_t num_faces2, const point_t *pts2, size_t num_pts2,
                    fastf_t tol) {
    if (!faces1 || !pts1 || !faces2 || !pts2) return 1;
    if (num_faces1 != num_faces2 || num_pts1 != num_pts2) return 1;
    if (!faces_in_range(faces1, num_faces1, num_pts1) ||
        !faces_in_range(faces2, num_faces2, num_pts2))
        return 1;
    if (num_pts1 == 0) return 0;

    std::vector<SortedPoint> s1 = sorted_points(pts1, num_pts1);
    std::vector<SortedPoint> s2 = sorted_points(pts2, num_pts2);
    for (size_t i = 0; i < num_pts1; i++) {
        const fastf_t d[3] = {s1[i].x - s2[i].x, s1[i].y - s2[i].y, s1[i].z - s2[i].z};
        // The bounds are strict, so a match needs a tol above zero. The negated test also makes a
        // NaN count as a difference.
        for (fastf_t v : d)
            if (!(-tol < v && v < tol)) return 1;
    }
    if (num_faces1 == 0) return 0;

    std::vector<size_t> p1 = sorted_positions(s1), p2 = sorted_positions(s2);
    for (size_t k = 0; k < num_faces1; k++) {
        size_t a[3], b[3];
        for (int j = 0; j < 3; j++) {
            a[j] = p1[(size_t)faces1[3 * k + j]];
            b[j] = p2[(size_t)faces2[3 * k + j]];
        }
        // Finds where b holds a's first corner, then compares the rest cyclically. With a = (4, 7,
        // 9), b = (9, 4, 7) matches from start 1, while the reversed (4, 9, 7) fails.
        int start = -1;
        for (int j = 0; j < 3 && start < 0; j++)
            if (b[j] == a[0]) start = j;
        if (start < 0) return 1;
        if (a[1] != b[(start + 1) % 3] || a[2] != b[(start + 2) % 3]) return 1;
    }
    return 0;
}

// Feeds the sorted vertices and then the faces, in the caller's order, to one running hash.
// Unusable input and a mesh without vertices both give 0.
uint64_t zg_trimesh_hash(const int *faces, size_t num_faces, const point_t *pts, size_t num_pts,
                         fastf_t tol) {
    if (!faces || !pts || num_pts == 0) return 0;
    if (!faces_in_range(faces, num_faces, num_pts)) return 0;

    zu_data_hash_state *state = zu_data_hash_create();
    std::vector<SortedPoint> list = sorted_points(pts, num_pts);

    // Snap to the tolerance's decimal places; a tolerance of zero or less means no snapping, so
    // that log10 of it never reaches the integer conversion.
    if (tol > 0.0) {
        // For tol = 0.005, log10 is about -2.3, which truncates to 2 and gives a scale of 10^3. A
        // coordinate of 1.23456 then becomes 1235 / 1000 = 1.235.
        fastf_t scale = std::pow(10.0, (fastf_t)((long)std::fabs(std::log10(tol)) + 1));
        auto snap = [&](fastf_t v) {
            // Values within the tolerance, -0.0 included, become +0.0. The hash reads raw bytes,
            // and the two zeros differ there.
            return (-tol < v && v < tol) ? 0.0 : round_half_away(scale * v) / scale;
        };
        for (SortedPoint &p : list) {
            p.x = snap(p.x);
            p.y = snap(p.y);
            p.z = snap(p.z);
        }
    }
    for (const SortedPoint &p : list) {
        // Only the coordinates are hashed; leaving out index keeps the caller's numbering from
        // entering the vertex records.
        const double xyz[3] = {p.x, p.y, p.z};
        zu_data_hash_update(state, xyz, sizeof(xyz));
    }
    if (num_faces > 0) {
        std::vector<size_t> pos = sorted_positions(list);
        for (size_t k = 0; k < num_faces; k++) {
            uint64_t v[3];
            for (int j = 0; j < 3; j++) v[j] = pos[(size_t)faces[3 * k + j]];
            int s = (v[1] < v[0]) ? 1 : (v[2] < v[0]) ? 2 : 0;
            const uint64_t rec[3] = {v[s], v[(s + 1) % 3], v[(s + 2) % 3]};
            zu_data_hash_update(state, rec, sizeof(rec));
        }
    }
    uint64_t h = zu_data_hash_val(state);
    zu_data_hash_destroy(state);
    return h;
}

}  // extern "C"
