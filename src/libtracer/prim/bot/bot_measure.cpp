// BoT measures: enclosed volume, surface area, the key point and the oriented bounding box.

#include <math.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zg/tri.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

namespace {

// Computes volume, surface area, key point and an oriented bounding box directly from a BoT's
// vertex and face arrays, without changing the record. Volume and area walk the faces and leave
// out any face with a corner index outside the vertex array. The box instead works on all
// vertices: their mean and covariance give three perpendicular axes through an eigenvalue solve,
// and projecting the vertices on those axes gives the real extents and the eight corners.
const rt_bot_internal *bot_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    return bot;
}

// Does not check the index, so face_valid must have accepted the face first. The result points
// into the record's own array.
const fastf_t *vertex(const rt_bot_internal *bot, size_t face, int corner) {
    return &bot->vertices[3 * (size_t)bot->faces[3 * face + corner]];
}

bool face_valid(const rt_bot_internal *bot, size_t face) {
    for (int k = 0; k < 3; k++) {
        int v = bot->faces[3 * face + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) return false;
    }
    return true;
}

// Eigenvalues (ascending) and unit eigenvectors of the symmetric matrix a, by cyclic Jacobi
// rotations.
void sym3_eigen(const fastf_t a_in[3][3], fastf_t val[3], vect_t vec[3]) {
    // Each rotation makes one off-diagonal element zero and is accumulated in v. For rows (2,1,0),
    // (1,2,0), (0,0,5) the first pair has theta 0, so t = 1 and c = s = 0.7071, which leaves 1, 3
    // and 5 on the diagonal.
    fastf_t a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    memcpy(a, a_in, sizeof(a));
    for (int sweep = 0; sweep < 64; sweep++) {
        fastf_t off = fabs(a[0][1]) + fabs(a[0][2]) + fabs(a[1][2]);
        fastf_t diag = fabs(a[0][0]) + fabs(a[1][1]) + fabs(a[2][2]);
        // Stops when the off-diagonal part is negligible beside the diagonal; the absolute limit
        // covers matrices near zero. An all-zero matrix stops at once and keeps the coordinate
        // axes as its eigenvectors.
        if (off == 0.0 || off <= 1e-300 || off < 1e-18 * diag) break;
        for (int p = 0; p < 2; p++) {
            for (int q = p + 1; q < 3; q++) {
                // theta divides by this element, so one that is already zero has to be skipped.
                if (a[p][q] == 0.0) continue;
                fastf_t theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // Takes the smaller of the two possible rotations, so t stays between -1 and 1.
                fastf_t t = (theta >= 0 ? 1.0 : -1.0) / (fabs(theta) + sqrt(theta * theta + 1.0));
                fastf_t c = 1.0 / sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; k++) {  // a = a * J
                    fastf_t akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; k++) {  // a = J^T * a
                    fastf_t apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; k++) {  // columns of v are the eigenvectors
                    fastf_t vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // Sorts indices and not the values, so each eigenvalue stays paired with its column of v.
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++)
            if (a[order[j]][order[j]] < a[order[i]][order[i]]) {
                int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    for (int i = 0; i < 3; i++) {
        val[i] = a[order[i]][order[i]];
        VSET(vec[i], v[0][order[i]], v[1][order[i]], v[2][order[i]]);
        VUNITIZE(vec[i]);
    }
}

}  // namespace

// For a solid, area times plane distance is three times the signed volume of the pyramid from the
// origin to the face, hence the final division by 3. A cube of side 10 with a corner at the origin
// has six triangles at distance 10, each of area 50: 3000 / 3 = 1000. Faces through the origin add
// nothing. The absolute value makes the result independent of whether the faces wind inwards or
// outwards.
extern "C" void rt_bot_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const rt_bot_internal *bot = bot_of(ip);
    *vol = 0.0;
    if (bot->bot_mode == RT_BOT_SURFACE) return;

    zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    tol.dist = 0.0005;
    tol.dist_sq = tol.dist * tol.dist;
    tol.perp = 0.0;
    tol.para = 1.0;

    bool plate = bot->bot_mode == RT_BOT_PLATE || bot->bot_mode == RT_BOT_PLATE_NOCOS;
    auto *pts = static_cast<point_t *>(zu_calloc(3, sizeof(point_t), "rt_bot_volume: pts"));
    fastf_t sum = 0.0;
    for (size_t i = 0; i < bot->num_faces; i++) {
        if (!face_valid(bot, i)) continue;
        // Each face's plane comes from its own corners: the stored normals are per-corner
        // shading normals, not one normal per face.
        plane_t pl;
        if (zg_make_plane_3pnts(pl, vertex(bot, i, 0), vertex(bot, i, 1), vertex(bot, i, 2),
                                &tol) < 0)
            continue;
        // The corners are copied because the sort reorders its array, which must not happen to the
        // mesh's vertices.
        for (int k = 0; k < 3; k++) VMOVE(pts[k], vertex(bot, i, k));
        zg_3d_polygon_sort_ccw(3, pts, pl);
        fastf_t area = 0.0;
        zg_3d_polygon_area(&area, 3, pts);
        if (plate)
            sum += area * (bot->thickness ? bot->thickness[i] : 0.0);
        else
            sum += area * VDOT(pl, pts[0]);
    }
    zu_free(pts, "rt_bot_volume: pts");
    *vol = fabs(sum) / 3.0;
}

// Counts each valid face once, on one side, in every mode: a cube of side 10 gives 12 triangles of
// 50, so 600.
extern "C" void rt_bot_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const rt_bot_internal *bot = bot_of(ip);
    fastf_t sum = 0.0;
    for (size_t i = 0; i < bot->num_faces; i++) {
        if (!face_valid(bot, i)) continue;
        sum += zg_area_of_triangle(vertex(bot, i, 0), vertex(bot, i, 1), vertex(bot, i, 2));
    }
    *area = sum;
}

// The only key known is "V", the first vertex, and a null keystr means the same. Any other key or
// a mesh without vertices returns NULL and leaves pt alone.
extern "C" const char *rt_bot_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                       const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return NULL;
    const rt_bot_internal *bot = bot_of(ip);
    const char *key = keystr ? keystr : "V";
    if (strcmp(key, "V") != 0) return NULL;
    if (bot->num_vertices == 0 || !bot->vertices) return NULL;
    if (mat) {
        MAT4X3PNT(*pt, mat, bot->vertices);
    } else {
        VMOVE(*pt, bot->vertices);
    }
    return "V";
}

// Returns 1 on success and 0 when there are no points or their mean is not finite. extents
// receives the variances along the axes, ascending, and not lengths: points at 0 and 10 on a line
// give 25. An index listed twice counts twice.
extern "C" int bot_principal_box(point_t center, vect_t axes[3], vect_t extents,
                                 const point_t *pts, const int *idx, size_t count) {
    point_t m = {0, 0, 0};
    for (size_t i = 0; i < count; i++) VADD2(m, m, pts[idx[i]]);
    fastf_t inv = 1.0 / (fastf_t)count;  // inf for no points: the mean is then not finite
    VSCALE(m, m, inv);
    if (count == 0 || !isfinite(m[0]) || !isfinite(m[1]) || !isfinite(m[2])) return 0;

    fastf_t cov[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (size_t i = 0; i < count; i++) {
        vect_t d;
        VSUB2(d, pts[idx[i]], m);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) cov[r][c] += d[r] * d[c];
    }
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) cov[r][c] *= inv;

    fastf_t val[3];
    sym3_eigen(cov, val, axes);
    vect_t x;
    VCROSS(x, axes[0], axes[1]);
    // Makes the three axes right-handed. Reversing one keeps it an eigenvector, so the variances
    // still belong to their axes.
    if (VDOT(x, axes[2]) < 0) VREVERSE(axes[2], axes[2]);
    VMOVE(center, m);
    VMOVE(extents, val);
    return 1;
}

extern "C" int rt_bot_oriented_bbox(struct rt_arb_internal *bbox, struct rt_db_internal *ip,
                                    const fastf_t tol) {
    (void)tol;
    const rt_bot_internal *bot = bot_of(ip);
    size_t n = bot->num_vertices;
    if (n == 0 || !bot->vertices) return -1;

    auto *idx = static_cast<int *>(zu_calloc(n, sizeof(int), "rt_bot_oriented_bbox: idx"));
    // Lists every vertex, including any that no face uses, so those also widen the box.
    for (size_t i = 0; i < n; i++) idx[i] = (int)i;
    const point_t *pts = reinterpret_cast<const point_t *>(bot->vertices);
    point_t center;
    vect_t axes[3], ext;
    int ok = bot_principal_box(center, axes, ext, pts, idx, n);
    zu_free(idx, "rt_bot_oriented_bbox: idx");
    if (!ok) return -1;

    fastf_t lo[3], hi[3];
    for (size_t i = 0; i < n; i++) {
        vect_t d;
        VSUB2(d, pts[i], center);
        for (int k = 0; k < 3; k++) {
            fastf_t p = VDOT(d, axes[k]);
            // The first vertex sets both limits, after which a value can only be below lo or above
            // hi, not both.
            if (i == 0) {
                lo[k] = hi[k] = p;
            } else if (p < lo[k]) {
                lo[k] = p;
            } else if (p > hi[k]) {
                hi[k] = p;
            }
        }
    }
    for (int k = 0; k < 3; k++) {
        // Moves the centre from the mean to the middle of the range: limits of -2 and 6 shift it
        // by 2 and give a half-length of 4. The limits are relative to the old centre, but the
        // axes are perpendicular, so one shift does not disturb the others.
        VJOIN1(center, center, (lo[k] + hi[k]) / 2.0, axes[k]);
        ext[k] = (hi[k] - lo[k]) / 2.0;
    }

    // Corners 0 to 3 go round the face on the low side of the third axis, and 4 to 7 go round the
    // high side in the same order, so corner c + 4 lies opposite corner c along that axis.
    static const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int c = 0; c < 8; c++) {
        VMOVE(bbox->pt[c], center);
        for (int k = 0; k < 3; k++)
            VJOIN1(bbox->pt[c], bbox->pt[c], signs[c][k] * ext[k], axes[k]);
    }
    return 0;
}
