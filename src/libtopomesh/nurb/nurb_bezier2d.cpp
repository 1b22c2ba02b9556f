// Planar Bezier curves: de Casteljau evaluation and splitting, flatness, line crossings and
// subdivision into flat pieces.
#include <topomesh/bezier.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>

namespace {

// Below this the cross product of chord and ray direction is taken as zero and no crossing is
// computed.
constexpr double kParallelTol = 1e-77;

// Two parallel arrays from zu_malloc, one normal for each point. With n at 0 both pointers are
// null and there is nothing to free.
struct Roots {
    point2d_t *pts = nullptr;
    point2d_t *nrm = nullptr;
    int n = 0;
};

// Makes a node linked to itself that owns its own copy of the degree + 1 control points.
struct bezier_2d_list *new_node(int degree, const point2d_t *ctl) {
    auto *node = static_cast<struct bezier_2d_list *>(
        zu_malloc(sizeof(struct bezier_2d_list), "bezier_2d_list"));
    ZU_LIST_INIT(&node->l);
    node->ctl = static_cast<point2d_t *>(
        zu_malloc((size_t)(degree + 1) * sizeof(point2d_t), "bezier_2d_list ctl"));
    std::memcpy(node->ctl, ctl, (size_t)(degree + 1) * sizeof(point2d_t));
    return node;
}

// Appends the crossings of one half to the ones found so far.
void append_roots(Roots &acc, point2d_t *pts, point2d_t *nrm, int n) {
    if (n <= 0) return;
    int total = acc.n + n;
    auto *p = static_cast<point2d_t *>(
        zu_malloc((size_t)total * sizeof(point2d_t), "bezier_roots: intercepts"));
    auto *q = static_cast<point2d_t *>(
        zu_malloc((size_t)total * sizeof(point2d_t), "bezier_roots: normals"));
    // Moves the earlier crossings into the larger arrays and frees the old ones. The new half's
    // arrays are only copied; bezier_roots frees them afterwards.
    if (acc.n) {
        std::memcpy(p, acc.pts, (size_t)acc.n * sizeof(point2d_t));
        std::memcpy(q, acc.nrm, (size_t)acc.n * sizeof(point2d_t));
        zu_free(acc.pts, "bezier_roots: intercepts");
        zu_free(acc.nrm, "bezier_roots: normals");
    }
    std::memcpy(p + acc.n, pts, (size_t)n * sizeof(point2d_t));
    std::memcpy(q + acc.n, nrm, (size_t)n * sizeof(point2d_t));
    acc.pts = p;
    acc.nrm = q;
    acc.n = total;
}

}  // namespace

// Evaluates the curve at t and, where left and right are given, writes the control points of the
// two parts. For (0,0), (1,2), (2,0) at 0.5 the next row is (0.5,1), (1.5,1) and the last is
// (1,1). V is copied before anything is written, so an output may share its storage.
void bezier(const point2d_t *V, int degree, double t, point2d_t *left, point2d_t *right,
            point2d_t eval_pt, point2d_t normal) {
    if (degree < 0) degree = 0;
    int w = degree + 1;
    // Triangle of de Casteljau rows: row i holds degree - i + 1 points.
    auto *tri = static_cast<point2d_t *>(
        zu_malloc((size_t)w * (size_t)w * sizeof(point2d_t), "bezier: rows"));
    auto at = [&](int i, int j) -> fastf_t * { return tri[i * w + j]; };
    for (int j = 0; j <= degree; j++) {
        at(0, j)[0] = V[j][0];
        at(0, j)[1] = V[j][1];
    }
    for (int i = 1; i <= degree; i++) {
        for (int j = 0; j <= degree - i; j++) {
            at(i, j)[0] = (1.0 - t) * at(i - 1, j)[0] + t * at(i - 1, j + 1)[0];
            at(i, j)[1] = (1.0 - t) * at(i - 1, j)[1] + t * at(i - 1, j + 1)[1];
        }
    }
    // The left part is the first entry of each row: (0,0), (0.5,1), (1,1) in the example.
    if (left) {
        for (int j = 0; j <= degree; j++) {
            left[j][0] = at(j, 0)[0];
            left[j][1] = at(j, 0)[1];
        }
    }
    // The right part is the last entry of each row, read from the bottom up: (1,1), (1.5,1),
    // (2,0). Both parts share the evaluated point.
    if (right) {
        for (int j = 0; j <= degree; j++) {
            right[j][0] = at(degree - j, j)[0];
            right[j][1] = at(degree - j, j)[1];
        }
    }
    eval_pt[0] = at(degree, 0)[0];
    eval_pt[1] = at(degree, 0)[1];
    if (normal) {
        if (degree >= 1) {
            // The two points of the row before the last span the tangent at t. The normal is that
            // direction turned a quarter turn clockwise, so a tangent of (1,0) gives (0,-1).
            fastf_t dx = at(degree - 1, 1)[0] - at(degree - 1, 0)[0];
            fastf_t dy = at(degree - 1, 1)[1] - at(degree - 1, 0)[1];
            fastf_t len = std::sqrt(dx * dx + dy * dy);
            normal[0] = dy / len;
            normal[1] = -dx / len;
        } else {
            // A single point has no direction.
            normal[0] = 0.0;
            normal[1] = 0.0;
        }
    }
    zu_free(tri, "bezier: rows");
}

// Tells whether the inner control points stay close enough to the chord for the curve to be
// treated as a straight piece. Both bezier_roots and bezier_subdivide stop splitting on its
// answer.
int control_polygon_flat_enough(const point2d_t *V, int degree, fastf_t epsilon) {
    const fastf_t *p0 = V[0];
    const fastf_t *pd = V[degree];
    // a * x + b * y + c = 0 is the line through the two end points, so s below is zero on the
    // chord and its sign tells the side.
    fastf_t a = p0[1] - pd[1];
    fastf_t b = pd[0] - p0[0];
    fastf_t c = p0[0] * pd[1] - p0[1] * pd[0];
    fastf_t ab = a * a + b * b;
    if (!(ab > 0.0)) {
        // No chord: the polygon is flat only when it shrinks to its end point, otherwise
        // splitting goes on (and a closed polygon's halves have chords again). A polygon that
        // is a single point is flat whatever the epsilon: halving it would give the same
        // polygon down to the deepest level, in ever more pieces.
        for (int i = 1; i < degree; i++) {
            const fastf_t off = std::hypot(V[i][0] - p0[0], V[i][1] - p0[1]);
            if (off > 0.0 && off >= epsilon) return 0;
        }
        return 1;
    }
    fastf_t above = 0.0, below = 0.0;
    for (int i = 1; i < degree; i++) {
        // d becomes the squared distance from the chord, carrying the sign of the side. above and
        // below therefore hold the extremes of both sides and start at zero, the chord itself.
        fastf_t s = a * V[i][0] + b * V[i][1] + c;
        fastf_t d = 0.0;
        if (s > 0.0)
            d = s * s / ab;
        else if (s < 0.0)
            d = -(s * s) / ab;
        if (d > above) above = d;
        if (d < below) below = d;
    }
    // Divides by a unless the chord is almost level, where a is near zero and b takes over.
    fastf_t det = (std::fabs(a) < std::ldexp(1.0, -23) ? b : 0.0) - a;
    fastf_t i1 = (c + above) / det;
    fastf_t i2 = (c + below) / det;
    // The measure is half of (above - below) / |det|, not a plain distance. For (0,0), (1,1),
    // (2,0) above is 1 and det is 2, giving 0.25: flat for an epsilon of 0.3, not for 0.2. With
    // epsilon 0 a polygon that has a chord never passes, and the depth limit ends the splitting.
    fastf_t half = 0.5 * std::fabs(i1 - i2);
    return half < epsilon ? 1 : 0;
}

// Finds where the curve crosses the whole line through ray_start, on both sides of that point, by
// halving until each piece has one crossing and is flat. Returns the count and hands over two
// arrays the caller must release with zu_free. When the count is 0 the output pointers are not
// written, so they should not be read.
int bezier_roots(const point2d_t *w, int degree, point2d_t **intercept, point2d_t **normal,
                 const point2d_t ray_start, const point2d_t ray_dir, const point2d_t ray_perp,
                 int depth, fastf_t epsilon) {
    if (degree < 1) return 0;
    int changes = 0;
    int prev = 0;
    for (int i = 0; i <= degree; i++) {
        fastf_t d = (ray_start[0] - w[i][0]) * ray_perp[0] + (ray_start[1] - w[i][1]) * ray_perp[1];
        // A control point exactly on the line counts as side 1, so it gives at most a change
        // against a neighbour on the other side.
        int side = d < 0.0 ? -1 : 1;
        if (i > 0 && side != prev) changes++;
        prev = side;
    }
    // With all control points on one side the curve, which stays inside their hull, cannot cross
    // the line.
    if (changes == 0) return 0;

    if (depth >= BEZIER_MAX_DEPTH) {
        // Splitting stops here: every crossing still left becomes the middle point, so the
        // recursion stays bounded and the count keeps its parity.
        point2d_t pt, nrm;
        bezier(w, degree, 0.5, nullptr, nullptr, pt, nrm);
        *intercept = static_cast<point2d_t *>(
            zu_malloc((size_t)changes * sizeof(point2d_t), "bezier_roots: intercepts"));
        *normal = static_cast<point2d_t *>(
            zu_malloc((size_t)changes * sizeof(point2d_t), "bezier_roots: normals"));
        for (int i = 0; i < changes; i++) {
            (*intercept)[i][0] = pt[0];
            (*intercept)[i][1] = pt[1];
            (*normal)[i][0] = nrm[0];
            (*normal)[i][1] = nrm[1];
        }
        return changes;
    }

    if (changes == 1 && control_polygon_flat_enough(w, degree, epsilon)) {
        fastf_t cx = w[degree][0] - w[0][0];
        fastf_t cy = w[degree][1] - w[0][1];
        fastf_t rx = ray_dir[0], ry = ray_dir[1];
        // Solves for the place s along the chord. Chord (0,0) to (4,0) with ray start (1,-1) and
        // direction (0,1) gives denom 4, s = 0.25, the point (1,0) and the normal (0,-1).
        fastf_t denom = cx * ry - rx * cy;
        if (std::fabs(denom) < kParallelTol) return 0;
        fastf_t s = (ry * (ray_start[0] - w[0][0]) - rx * (ray_start[1] - w[0][1])) / denom;
        if (s < 0.0 || s > 1.0) return 0;
        // Not zero here, because a chord without length would have given a zero denom above.
        fastf_t len = std::sqrt(cx * cx + cy * cy);
        *intercept =
            static_cast<point2d_t *>(zu_malloc(sizeof(point2d_t), "bezier_roots: intercepts"));
        *normal = static_cast<point2d_t *>(zu_malloc(sizeof(point2d_t), "bezier_roots: normals"));
        (*intercept)[0][0] = w[0][0] + s * cx;
        (*intercept)[0][1] = w[0][1] + s * cy;
        (*normal)[0][0] = cy / len;
        (*normal)[0][1] = -cx / len;
        return 1;
    }

    auto *halves = static_cast<point2d_t *>(
        zu_malloc(2 * (size_t)(degree + 1) * sizeof(point2d_t), "bezier_roots: halves"));
    point2d_t *lh = halves;
    point2d_t *rh = halves + degree + 1;
    point2d_t mid;
    bezier(w, degree, 0.5, lh, rh, mid, nullptr);

    Roots acc;
    point2d_t *pts = nullptr, *nrm = nullptr;
    // The left half goes first, so its crossings stand before those of the right half.
    int n = bezier_roots(lh, degree, &pts, &nrm, ray_start, ray_dir, ray_perp, depth + 1, epsilon);
    if (n > 0) {
        // The first result is taken over without copying; the second has to be copied behind it
        // and its arrays freed.
        acc.pts = pts;
        acc.nrm = nrm;
        acc.n = n;
    }
    pts = nrm = nullptr;
    n = bezier_roots(rh, degree, &pts, &nrm, ray_start, ray_dir, ray_perp, depth + 1, epsilon);
    if (n > 0) {
        append_roots(acc, pts, nrm, n);
        zu_free(pts, "bezier_roots: intercepts");
        zu_free(nrm, "bezier_roots: normals");
    }
    zu_free(halves, "bezier_roots: halves");
    if (acc.n > 0) {
        *intercept = acc.pts;
        *normal = acc.nrm;
    }
    return acc.n;
}

// Splits the curve into flat pieces and returns a new list head whose own ctl is null. It takes
// over bezier_hd: the node is either moved to the new list or freed, so the caller must not use it
// afterwards. Node and control points must come from zu_malloc.
struct bezier_2d_list *bezier_subdivide(struct bezier_2d_list *bezier_hd, int degree,
                                        fastf_t epsilon, int depth) {
    auto *new_head = static_cast<struct bezier_2d_list *>(
        zu_malloc(sizeof(struct bezier_2d_list), "bezier_subdivide: head"));
    ZU_LIST_INIT(&new_head->l);
    new_head->ctl = nullptr;

    if (depth >= BEZIER_MAX_DEPTH || control_polygon_flat_enough(bezier_hd->ctl, degree, epsilon)) {
        // A node still on a caller's list is unlinked first; a null or self-pointing link means it
        // is on none.
        if (bezier_hd->l.forw && bezier_hd->l.forw != &bezier_hd->l) zu_list_dequeue(&bezier_hd->l);
        zu_list_insert(&new_head->l, &bezier_hd->l);
        return new_head;
    }

    // The copied points only fill the new arrays; the split below overwrites them.
    auto *left = new_node(degree, bezier_hd->ctl);
    auto *right = new_node(degree, bezier_hd->ctl);
    point2d_t mid;
    bezier(bezier_hd->ctl, degree, 0.5, left->ctl, right->ctl, mid, nullptr);

    if (bezier_hd->l.forw && bezier_hd->l.forw != &bezier_hd->l) zu_list_dequeue(&bezier_hd->l);
    // Freed only now, since the split reads these points.
    zu_free(bezier_hd->ctl, "bezier_2d_list ctl");
    zu_free(bezier_hd, "bezier_2d_list");

    struct bezier_2d_list *parts[2] = {bezier_subdivide(left, degree, epsilon, depth + 1),
                                       bezier_subdivide(right, degree, epsilon, depth + 1)};
    for (auto *part : parts) {
        struct zu_list *e;
        while ((e = zu_list_pop(&part->l)) != nullptr) zu_list_insert(&new_head->l, e);
        zu_free(part, "bezier_subdivide: head");
    }
    return new_head;
}
