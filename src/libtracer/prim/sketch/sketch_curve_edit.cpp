// The sketch editor's curve-shaping commands: splitting lines, arcs and Bezier curves, appending
// NURB curves and editing their knots and weights, the arc's side, radius and tangency to a
// neighbouring segment, the sketch plane, and the tangent of a segment at one of its vertices.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <vector>

#include "sketch_edit_private.h"

namespace sketch_edit {

namespace {

// Lengths this small are refused before anything is divided by them, so no unit vector below is
// built from a vanishing one.
constexpr fastf_t kTiny = 1e-77;        // smallest length or squared length taken as nonzero
// Used by set_tangency for two quantities: the angle at or below which the tangent is left
// unturned, and the tangent-chord cross product below which no radius is computed.
constexpr fastf_t kTangencyTol = 1e-10;
constexpr fastf_t kTwoPi = 6.283185307179586;

// Positive when b points to the left of a, negative to the right and zero when they are parallel.
// The centre-side and orientation tests below rest on this sign.
fastf_t cross2(const fastf_t *a, const fastf_t *b) {
    return a[0] * b[1] - a[1] * b[0];
}

// The centre of the arc from S to E of radius r: the one left of S -> E when center_is_left is
// set (and the centre lies left), else the other. `clamp` takes a radius shorter than half the
// chord as reaching the midpoint; without it that radius gives false, as do coinciding ends
// (|h|^2 at most 1e-77 for the split, below it for the tangent).
enum class Arc { ok, ends_too_close, radius_too_small };
// Pythagoras gives the centre's distance from the chord's midpoint. For S = (0,0), E = (6,0) and r
// = 5, h is (3,0), d2 is 25 - 9 = 16 and d is 4, so the centre is (3,4) when it is wanted on the
// left and (3,-4) otherwise.
Arc arc_centre(point2d_t c, const fastf_t *S, const fastf_t *E, fastf_t r, int center_is_left,
               bool clamp) {
    point2d_t m, h;
    V2ADD2(m, S, E);
    V2SCALE(m, m, 0.5);
    V2SUB2(h, m, S);
    const fastf_t h2 = h[0] * h[0] + h[1] * h[1];
    if (clamp ? h2 < kTiny : h2 <= kTiny) return Arc::ends_too_close;
    fastf_t d2 = r * r - h2;
    if (d2 < 0.0) {
        if (!clamp) return Arc::radius_too_small;
        d2 = 0.0;
    }
    const fastf_t d = sqrt(d2), hl = sqrt(h2);
    // n is the half chord turned a quarter turn left, so c1 lies left of S -> E when d is above
    // zero. With d = 0 both candidates are the midpoint and either branch gives the same centre.
    const point2d_t n = {-h[1] / hl, h[0] / hl};
    point2d_t c1, es, cs;
    V2JOIN1(c1, m, d, n);
    V2SUB2(es, E, S);
    V2SUB2(cs, c1, S);
    if (cross2(es, cs) > 0.0 && center_is_left) {
        V2MOVE(c, c1);
    } else {
        V2JOIN1(c, m, -d, n);
    }
    return Arc::ok;
}

// Relies on each segment struct beginning with its 32-bit magic number. A null segment matches no
// kind, so callers may pass a curve slot without testing it first.
bool is_kind(const void *seg, uint32_t magic) {
    return seg && *static_cast<const uint32_t *>(seg) == magic;
}

// True when every listed index names a vertex of the sketch.
bool vertices_ok(const rt_sketch_internal *skt, std::initializer_list<long long> idx) {
    for (long long i : idx)
        if (!vertex_ok(skt, i)) return false;
    return true;
}

// Shortens l to its first part and inserts a new line for the rest. The caller has already checked
// both vertex indices and that t lies strictly between 0 and 1. A line from (0,0) to (4,0) with t
// = 0.25 becomes (0,0)-(1,0) and (1,0)-(4,0).
int split_line(rt_sketch_internal *skt, size_t k, line_seg *l, fastf_t t) {
    point2d_t p;
    const fastf_t *a = skt->verts[l->start], *b = skt->verts[l->end];
    // The point is computed before append_vertex changes the vertex list, so a and b are not read
    // after it.
    V2SET(p, (1.0 - t) * a[0] + t * b[0], (1.0 - t) * a[1] + t * b[1]);
    const int m = append_vertex(skt, p[0], p[1]);
    auto *nl = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "curve segment"));
    nl->magic = CURVE_LSEG_MAGIC;
    nl->start = m;
    // The old end has to be copied before l->end is overwritten below. Both pieces then name
    // vertex m, which keeps them joined.
    nl->end = l->end;
    l->end = m;
    // Position k + 1 puts the second piece directly after the first, so the curve's segment order
    // still follows its path.
    insert_segment(skt, k + 1, nl);
    return 0;
}

// Finds the centre, turns the ends into angles, and places the new vertex at fraction t of the
// sweep. Both pieces keep the radius and orientation, but each gets its own centre side. The
// refusals come before the first change to the sketch.
int split_arc(rt_edit *s, rt_sketch_internal *skt, size_t k, carc_seg *a, fastf_t t) {
    // A negative radius marks a full circle, whose end index names the centre and not a second
    // point on the curve, so there is no start-to-end sweep to divide.
    if (a->radius < 0.0)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: cannot split a full-circle arc\n");
    // S and E are copied, not pointed to, because they are read again after append_vertex has
    // changed the vertex list.
    point2d_t S, E, C;
    V2MOVE(S, skt->verts[a->start]);
    V2MOVE(E, skt->verts[a->end]);
    const fastf_t r = a->radius;
    switch (arc_centre(C, S, E, r, a->center_is_left, false)) {
        case Arc::ends_too_close:
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: arc start/end too close\n");
        case Arc::radius_too_small:
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: arc radius too small\n");
        case Arc::ok:
            break;
    }
    const fastf_t a0 = atan2(S[1] - C[1], S[0] - C[0]);
    fastf_t a1 = atan2(E[1] - C[1], E[0] - C[0]);
    // Nonzero orientation means clockwise, so the end angle must not exceed the start angle;
    // otherwise it must not be below it. Since atan2 jumps at half a turn, a counter-clockwise arc
    // from 170 to -170 degrees gets the end 190, a sweep of 20, and t = 0.5 lands on 180.
    if (a->orientation) {
        while (a1 > a0) a1 -= kTwoPi;
    } else {
        while (a1 < a0) a1 += kTwoPi;
    }
    const fastf_t am = a0 + t * (a1 - a0);
    point2d_t P;
    V2SET(P, C[0] + r * cos(am), C[1] + r * sin(am));
    const int m = append_vertex(skt, P[0], P[1]);

    point2d_t ps, cs, ep, cp;
    V2SUB2(ps, P, S);
    V2SUB2(cs, C, S);
    V2SUB2(ep, E, P);
    V2SUB2(cp, C, P);
    auto *na = static_cast<carc_seg *>(zu_calloc(1, sizeof(carc_seg), "curve segment"));
    na->magic = CURVE_CARC_MAGIC;
    na->start = m;
    na->end = a->end;
    na->radius = a->radius;
    na->orientation = a->orientation;
    // The side is measured again for each piece because it can differ from that of the whole arc.
    // A counter-clockwise arc of 270 degrees has its centre on the right of its chord, yet its two
    // halves of 135 degrees have it on the left.
    na->center_is_left = cross2(ep, cp) > 0.0;
    // The centre is derived from ends, radius and side wherever this code needs it, and this field
    // is not read. It is set to -1 whenever one of those values changes.
    na->center = -1;
    a->end = m;
    a->center_is_left = cross2(ps, cs) > 0.0;
    a->center = -1;
    insert_segment(skt, k + 1, na);
    return 0;
}

// De Casteljau at t on both coordinates. Curves of any degree split: the tables grow with it.
int split_bezier(rt_edit *s, rt_sketch_internal *skt, size_t k, bezier_seg *b, fastf_t t) {
    const int n = b->degree;
    // Degree 0 is a single point with nothing to divide, and the control indices are read right
    // after this test.
    if (n < 1 || !b->ctl_points)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: Bezier of degree %d cannot be split\n", n);
    // All indices are checked before the first vertex is appended, so a refusal leaves the sketch
    // as it was.
    for (int i = 0; i <= n; i++)
        if (!vertex_ok(skt, b->ctl_points[i]))
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: control point index %d out of "
                          "range\n",
                          b->ctl_points[i]);
    const size_t w = static_cast<size_t>(n) + 1;
    std::vector<fastf_t> x(w * w), y(w * w);  // row j, column i at [j * w + i]
    for (size_t i = 0; i < w; i++) {
        x[i] = skt->verts[b->ctl_points[i]][0];
        y[i] = skt->verts[b->ctl_points[i]][1];
    }
    // Row j is one entry shorter than row j - 1, and each entry blends two neighbours from the row
    // above it. For a quadratic with x = 0, 1, 4 and t = 0.5, row 1 is 0.5, 2.5 and row 2 is 1.5.
    // The pieces are then 0, 0.5, 1.5 and 1.5, 2.5, 4.
    for (size_t j = 1; j < w; j++) {
        for (size_t i = 0; i + j < w; i++) {
            x[j * w + i] = (1.0 - t) * x[(j - 1) * w + i] + t * x[(j - 1) * w + i + 1];
            y[j * w + i] = (1.0 - t) * y[(j - 1) * w + i] + t * y[(j - 1) * w + i + 1];
        }
    }
    std::vector<int> left(w), right(w);
    left[0] = b->ctl_points[0];
    // The first column of the table is the left piece. Its last entry, from the bottom row, is the
    // point on the curve at t.
    for (size_t j = 1; j < w; j++) left[j] = append_vertex(skt, x[j * w], y[j * w]);
    // The split point is shared by index and not appended twice, so the two pieces stay connected
    // if that vertex is moved.
    right[0] = left[n];
    // The right piece runs up the table's other edge, from the row above the bottom to row 1.
    // Together with the left piece this appends 2n - 1 vertices: three for a quadratic, and one
    // for degree 1, where this loop does not run.
    for (size_t j = 1; j < static_cast<size_t>(n); j++) {
        const size_t row = n - j;
        right[j] = append_vertex(skt, x[row * w + j], y[row * w + j]);
    }
    // Reusing the original end index, like the original start index on the left, keeps
    // neighbouring segments attached.
    right[n] = b->ctl_points[n];

    auto *nb = static_cast<bezier_seg *>(zu_calloc(1, sizeof(bezier_seg), "curve segment"));
    nb->magic = CURVE_BEZIER_MAGIC;
    nb->degree = n;
    nb->ctl_points = static_cast<int *>(zu_calloc(w, sizeof(int), "bsg->ctl_points"));
    memcpy(nb->ctl_points, right.data(), w * sizeof(int));
    // The degree is unchanged, so the existing array has the right size for the left piece, while
    // the new segment owns a separate one. The former inner control vertices are not removed from
    // the sketch here.
    memcpy(b->ctl_points, left.data(), w * sizeof(int));
    insert_segment(skt, k + 1, nb);
    return 0;
}

}  // namespace

// Takes the segment index from e_para[0] and the split position from e_para[1], checks both, and
// hands over to the routine for that segment type. The selection and parameter count are reset
// here only after the split has succeeded.
int split_segment(rt_edit *s, rt_sketch_internal *skt) {
    if (s->e_inpara < 2)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: segment index and t parameter required "
                      "(e_inpara=%d)\n",
                      s->e_inpara);
    const int k = rt_edit_para_to_int(s->e_para[0]);
    // The sign is tested first because a negative index cast to size_t would turn into a huge
    // positive one.
    if (k < 0 || static_cast<size_t>(k) >= skt->curve.count)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: segment index %d out of range [0, %zu)\n",
                      k, skt->curve.count);
    const fastf_t t = s->e_para[1];
    // Either end value would leave a piece of no length. Writing the test as a negation also
    // refuses NaN, for which both comparisons are false.
    if (!(t > 0.0 && t < 1.0))
        return refuse(s, Inpara::clear, "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: t=%g must be in (0,1)\n",
                      t);
    void *seg = skt->curve.segment[k];
    int ret;
    if (is_kind(seg, CURVE_LSEG_MAGIC) || is_kind(seg, CURVE_CARC_MAGIC)) {
        // Lines and arcs both start with their two vertex indices after the magic.
        const auto *l = static_cast<const line_seg *>(seg);
        // The line and arc routines index the vertex array without checks of their own, so this
        // has to come first. The Bezier routine checks its control points itself.
        if (!vertices_ok(skt, {l->start, l->end}))
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: segment %d names a vertex the sketch "
                          "lacks\n",
                          k);
        ret = is_kind(seg, CURVE_LSEG_MAGIC)
                  ? split_line(skt, k, static_cast<line_seg *>(seg), t)
                  : split_arc(s, skt, k, static_cast<carc_seg *>(seg), t);
    } else if (is_kind(seg, CURVE_BEZIER_MAGIC)) {
        ret = split_bezier(s, skt, k, static_cast<bezier_seg *>(seg), t);
    } else {
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: segment type not supported (only LINE, "
                      "CARC, BEZIER)\n");
    }
    if (ret) return ret;
    // Segments after k have moved up by one, so an old selection index could now name a different
    // segment.
    if (state_of(s)) state_of(s)->curr_seg = -1;
    s->e_inpara = 0;
    return 0;
}

// Reads the order from e_para[0] and control vertex indices from the rest, then adds the curve at
// the end. An order of 3 with four control points therefore needs five parameters.
int append_nurb(rt_edit *s, rt_sketch_internal *skt) {
    // Capping the count keeps the reads of e_para within RT_EDIT_MAXPARA entries.
    const int n = s->e_inpara < RT_EDIT_MAXPARA ? s->e_inpara : RT_EDIT_MAXPARA;
    if (n < 2)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_APPEND_NURB: at least order + 1 control points required "
                      "(e_para[0]=order, e_para[1..]=vert_indices)\n");
    const int k = rt_edit_para_to_int(s->e_para[0]);
    if (k < 2)
        return refuse(s, Inpara::clear, "ERROR: ECMD_SKETCH_APPEND_NURB: order must be >= 2 (got %d)\n",
                      k);
    const int c = n - 1;
    // A clamped knot vector needs at least as many control points as the order; nurb_evaluable in
    // the drawing code demands the same.
    if (c < k)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_APPEND_NURB: c_size (%d) must be >= order (%d)\n", c, k);
    // Indices are collected in a local list first, so a bad one is refused before any segment
    // memory exists that would need freeing.
    std::vector<int> ctl(c);
    for (int i = 0; i < c; i++) {
        ctl[i] = rt_edit_para_to_int(s->e_para[i + 1]);
        if (!vertex_ok(skt, ctl[i]))
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_APPEND_NURB: control point index %d out of range [0, "
                          "%zu)\n",
                          ctl[i], skt->vert_count);
    }
    auto *ns = static_cast<nurb_seg *>(zu_calloc(1, sizeof(nurb_seg), "curve segment"));
    ns->magic = CURVE_NURB_MAGIC;
    ns->order = k;
    // The zeroed allocation leaves the weights null. When nurb_edit_weights stores some, it
    // changes this value to 67.
    ns->pt_type = 66;
    ns->c_size = c;
    ns->ctl_points = static_cast<int *>(zu_calloc(c, sizeof(int), "nsg->ctl_points"));
    memcpy(ns->ctl_points, ctl.data(), c * sizeof(int));
    ns->k.magic = NMG_KNOT_VECTOR_MAGIC;
    ns->k.k_size = c + k;
    ns->k.knots = static_cast<fastf_t *>(zu_calloc(c + k, sizeof(fastf_t), "nsg->k.knots"));
    // Clamped and uniform: order zeros, then 1 .. c - k, then order knots of c - k + 1.
    for (int i = 0; i < c + k; i++) {
        // Order 3 with five control points gives 0 0 0 1 2 3 3 3, eight knots in all. When the
        // count equals the order there are no inner knots: order 3 with three points gives 0 0 0 1
        // 1 1.
        if (i < k)
            ns->k.knots[i] = 0.0;
        else if (i < c)
            ns->k.knots[i] = i - k + 1;
        else
            ns->k.knots[i] = c - k + 1;
    }
    // Appending at the end moves no existing segment, so a current selection index stays correct
    // and is not reset.
    insert_segment(skt, skt->curve.count, ns);
    s->e_inpara = 0;
    return 0;
}

// Replaces all knots of the selected curve. e_para[0] holds the knot count and the knots follow,
// so order 3 with four control points takes 7 and then seven values, eight parameters in all.
int nurb_edit_kv(rt_edit *s, rt_sketch_internal *skt) {
    const int k = selected_segment(s, skt);
    if (k < 0)
        return refuse(s, Inpara::keep, "ERROR: ECMD_SKETCH_NURB_EDIT_KV: no segment selected\n");
    if (!is_kind(skt->curve.segment[k], CURVE_NURB_MAGIC))
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_KV: selected segment is not a NURB\n");
    auto *ns = static_cast<nurb_seg *>(skt->curve.segment[k]);
    if (s->e_inpara < 2)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_KV: k_size and knot values required\n");
    const int m = rt_edit_para_to_int(s->e_para[0]);
    // The sum is formed in long long so that two large ints cannot overflow it.
    const long long want = static_cast<long long>(ns->order) + ns->c_size;
    if (m != want)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_KV: k_size %d does not match order+c_size = "
                      "%d+%d = %lld\n",
                      m, ns->order, ns->c_size, want);
    if (static_cast<long long>(s->e_inpara) != static_cast<long long>(m) + 1)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_KV: e_inpara (%d) must equal 1 + k_size (%d)\n",
                      s->e_inpara, m);
    const fastf_t *kv = &s->e_para[1];
    // Equal neighbours are accepted, since repeated knots are what clamps a curve to its end
    // points.
    for (int i = 0; i + 1 < m; i++)
        if (kv[i] > kv[i + 1])
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_NURB_EDIT_KV: knot vector must be non-decreasing "
                          "(knot[%d]=%g > knot[%d]=%g)\n",
                          i, kv[i], i + 1, kv[i + 1]);
    // The old array is released only after the checks have passed, so a refused edit keeps the
    // previous knots.
    if (ns->k.knots) zu_free(ns->k.knots, "nsg->k.knots");
    ns->k.knots = static_cast<fastf_t *>(zu_calloc(m, sizeof(fastf_t), "nsg->k.knots"));
    memcpy(ns->k.knots, kv, m * sizeof(fastf_t));
    ns->k.k_size = m;
    s->e_inpara = 0;
    return 0;
}

// Unlike the knot edit, this names its segment in e_para[0] instead of using the selection, and
// selects that segment on success. The control point count comes next and then one weight for
// each, so four control points take six parameters.
int nurb_edit_weights(rt_edit *s, rt_sketch_internal *skt) {
    if (s->e_inpara < 3)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: seg_index, c_size, and at least one "
                      "weight required\n");
    const int k = rt_edit_para_to_int(s->e_para[0]);
    if (k < 0 || static_cast<size_t>(k) >= skt->curve.count)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: segment index %d out of range [0, "
                      "%zu)\n",
                      k, skt->curve.count);
    if (!is_kind(skt->curve.segment[k], CURVE_NURB_MAGIC))
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: segment %d is not a NURB\n", k);
    auto *ns = static_cast<nurb_seg *>(skt->curve.segment[k]);
    const int c = rt_edit_para_to_int(s->e_para[1]);
    // The copy below writes c weights into an array that may already exist, so c has to equal the
    // segment's own count.
    if (c != ns->c_size)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: c_size mismatch (expected %d, segment "
                      "has %d)\n",
                      c, ns->c_size);
    if (static_cast<long long>(s->e_inpara) != static_cast<long long>(c) + 2)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: e_inpara (%d) must equal 2 + c_size "
                      "(%d)\n",
                      s->e_inpara, c);
    const fastf_t *wv = &s->e_para[2];
    // Drawing divides by the weights, so zero is refused. The negated comparison refuses NaN too.
    for (int i = 0; i < c; i++)
        if (!(wv[i] > 0.0))
            return refuse(s, Inpara::clear,
                          "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: weight[%d] = %g must be > 0\n", i,
                          wv[i]);
    // Allocated only when the curve gets its first weights; later edits overwrite the same array.
    if (!ns->weights)
        ns->weights = static_cast<fastf_t *>(zu_calloc(c, sizeof(fastf_t), "nsg->weights"));
    memcpy(ns->weights, wv, c * sizeof(fastf_t));
    // Changed along with the weights because draw_nurb consults both the point type and the
    // weights pointer before it treats a curve as rational.
    ns->pt_type = 67;
    if (state_of(s)) state_of(s)->curr_seg = k;
    s->e_inpara = 0;
    return 0;
}

// Mirrors the centre across the chord and leaves the orientation field alone, so the arc switches
// between its short and long way round. Counter-clockwise from (0,0) to (2,0) with radius sqrt(2),
// moving the centre from (1,1) to (1,-1) turns a sweep of 90 degrees into 270.
int toggle_arc_orient(rt_edit *s, rt_sketch_internal *skt) {
    const int k = selected_segment(s, skt);
    if (k < 0)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_TOGGLE_ARC_ORIENT: no segment selected\n");
    if (!is_kind(skt->curve.segment[k], CURVE_CARC_MAGIC))
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_TOGGLE_ARC_ORIENT: selected segment is not a CARC\n");
    auto *a = static_cast<carc_seg *>(skt->curve.segment[k]);
    if (a->radius < 0.0)
        return refuse(s, Inpara::keep,
                      "ERROR: ECMD_SKETCH_TOGGLE_ARC_ORIENT: cannot toggle orientation of a "
                      "full-circle arc (radius < 0)\n");
    a->center_is_left = a->center_is_left ? 0 : 1;
    a->center = -1;
    return 0;
}

// Stores the new radius with the ends, orientation and centre side unchanged, so the centre slides
// along the chord's perpendicular bisector.
int set_arc_radius(rt_edit *s, rt_sketch_internal *skt) {
    const int k = selected_segment(s, skt);
    if (k < 0)
        return refuse(s, Inpara::keep, "ERROR: ECMD_SKETCH_SET_ARC_RADIUS: no segment selected\n");
    if (s->e_inpara < 1)
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_SET_ARC_RADIUS: radius parameter required (e_para[0] in "
                      "local units)\n");
    if (!is_kind(skt->curve.segment[k], CURVE_CARC_MAGIC))
        return refuse(s, Inpara::clear,
                      "ERROR: ECMD_SKETCH_SET_ARC_RADIUS: selected segment is not a CARC\n");
    auto *a = static_cast<carc_seg *>(skt->curve.segment[k]);
    // The parameter is in local units while the sketch is kept in base units: with local2base =
    // 25.4, an entry of 2 is stored as 50.8. The sign matters to drawing, which takes a radius of
    // zero or below as a full circle around the end vertex.
    a->radius = s->e_para[0] * s->local2base;
    a->center = -1;
    s->e_inpara = 0;
    return 0;
}

// Keeps the selected arc's ends and works out the radius, orientation and centre side that give it
// the neighbour's tangent, turned by e_para[1] radians, at their shared vertex. The arc is written
// only after the checks have passed.
int set_tangency(rt_edit *s, rt_sketch_internal *skt) {
    constexpr const char *kPre = "ERROR: ECMD_SKETCH_SET_TANGENCY: ";
    const int k = selected_segment(s, skt);
    if (k < 0) return refuse(s, Inpara::keep, "%sno segment selected\n", kPre);
    if (s->e_inpara < 2)
        return refuse(s, Inpara::clear, "%se_para[0]=adj_seg, e_para[1]=angle required\n", kPre);
    if (!is_kind(skt->curve.segment[k], CURVE_CARC_MAGIC))
        return refuse(s, Inpara::clear, "%sselected segment is not a CARC\n", kPre);
    auto *arc = static_cast<carc_seg *>(skt->curve.segment[k]);
    if (arc->radius < 0.0)
        return refuse(s, Inpara::clear, "%scannot set tangency on a full-circle arc\n", kPre);
    const int j = rt_edit_para_to_int(s->e_para[0]);
    if (j < 0 || static_cast<size_t>(j) >= skt->curve.count)
        return refuse(s, Inpara::clear, "%sadjacent segment index %d out of range [0,%zu)\n", kPre,
                      j, skt->curve.count);
    if (j == k) return refuse(s, Inpara::clear, "%sadjacent segment is the same as curr_seg\n", kPre);
    const void *adj = skt->curve.segment[j];
    if (!is_kind(adj, CURVE_LSEG_MAGIC) && !is_kind(adj, CURVE_CARC_MAGIC))
        return refuse(s, Inpara::clear, "%sadjacent segment type unsupported\n", kPre);
    // Lines and arcs both start with their two vertex indices after the magic.
    const auto *adj_ends = static_cast<const line_seg *>(adj);
    int p;
    // The arc's start is tried first, so it is the vertex used when the two segments share both
    // ends.
    if (arc->start == adj_ends->start || arc->start == adj_ends->end)
        p = arc->start;
    else if (arc->end == adj_ends->start || arc->end == adj_ends->end)
        p = arc->end;
    else
        return refuse(s, Inpara::clear, "%ssegments do not share a vertex\n", kPre);
    // Covers p as well, since p is one of the arc's ends. The neighbour's own indices are checked
    // by sketch_tangent_at_vertex.
    if (!vertices_ok(skt, {arc->start, arc->end}))
        return refuse(s, Inpara::clear, "%sarc names a vertex the sketch lacks\n", kPre);

    point2d_t T;
    if (sketch_tangent_at_vertex(skt, j, p, &T[0], &T[1], s->msgs)) {
        s->e_inpara = 0;
        return 1;
    }
    const fastf_t angle = s->e_para[1];
    if (fabs(angle) > kTangencyTol) {
        const fastf_t ca = cos(angle), sa = sin(angle);
        // The copy is needed because T[0] is overwritten before T[1] is computed from the old
        // pair.
        const point2d_t t0 = {T[0], T[1]};
        V2SET(T, t0[0] * ca - t0[1] * sa, t0[0] * sa + t0[1] * ca);
    }
    point2d_t S, E, c;
    V2MOVE(S, skt->verts[arc->start]);
    V2MOVE(E, skt->verts[arc->end]);
    V2SUB2(c, S, E);
    // T has unit length, so this is the chord length times the sine of the angle between them. It
    // nears zero when the tangent runs along the chord, where the radius would grow without limit,
    // and it is zero when both ends coincide.
    const fastf_t den = T[0] * c[1] - T[1] * c[0];
    if (!(fabs(den) >= kTangencyTol))
        return refuse(s, Inpara::clear,
                      "%simpossible tangency (perpendicular to chord \xe2\x80\x94 would give a "
                      "straight line)\n",
                      kPre);
    // A chord equals twice the radius times the sine of its angle to the tangent, solved here for
    // the radius. With S = (0,0), E = (2,0) and T = (0,1) at S, c is (-2,0), den is 2 and rs is 4
    // / -4 = -1, so r = 1.
    const fastf_t rs = (c[0] * c[0] + c[1] * c[1]) / (-2.0 * den);
    const fastf_t r = fabs(rs);
    point2d_t n;
    if (rs >= 0.0)
        V2SET(n, -T[1], T[0]);
    else
        V2SET(n, T[1], -T[0]);
    const fastf_t *P = skt->verts[p];
    point2d_t c1, c2, C;
    V2JOIN1(c1, P, r, n);
    V2JOIN1(c2, P, -r, n);
    // Both candidates lie at distance r from the shared vertex, and the true centre is also that
    // far from the other end. In the example c1 = (1,0) misses E by 0 and c2 = (-1,0) by 2, so c1
    // is taken.
    const fastf_t *O = (p == arc->start) ? E : S;
    const fastf_t e1 = fabs(sqrt((c1[0] - O[0]) * (c1[0] - O[0]) + (c1[1] - O[1]) * (c1[1] - O[1])) - r);
    const fastf_t e2 = fabs(sqrt((c2[0] - O[0]) * (c2[0] - O[0]) + (c2[1] - O[1]) * (c2[1] - O[1])) - r);
    if (e1 < e2)
        V2MOVE(C, c1);
    else
        V2MOVE(C, c2);
    point2d_t sc, es, cs;
    V2SUB2(sc, S, C);
    V2SUB2(es, E, S);
    V2SUB2(cs, C, S);
    arc->radius = r;
    arc->orientation = cross2(sc, T) > 0.0 ? 0 : 1;
    // The side of the centre is taken as the arc split takes it: left of start -> end.
    arc->center_is_left = cross2(es, cs) > 0.0;
    arc->center = -1;
    s->e_inpara = 0;
    return 0;
}

// Reads origin, A and B as three consecutive triples, already in base units, and makes the axes
// perpendicular and of unit length. A = (2,0,0) and B = (3,4,0) give the axes (1,0,0) and (0,1,0).
int set_plane(rt_edit *s, rt_sketch_internal *skt) {
    constexpr const char *kPre = "ERROR: ECMD_SKETCH_SET_PLANE: ";
    if (s->e_inpara < 9)
        return refuse(s, Inpara::clear, "%s9 parameters required (V[3] A[3] B[3] in base units)\n",
                      kPre);
    VMOVE(skt->V, &s->e_para[0]);
    vect_t a, b, bp;
    VMOVE(a, &s->e_para[3]);
    const fastf_t la = MAGNITUDE(a);
    if (!(la >= kTiny)) return refuse(s, Inpara::clear, "%su_vec (A) has zero length\n", kPre);
    VSCALE(a, a, 1.0 / la);
    VMOVE(b, &s->e_para[6]);
    // Subtracts the part of B that lies along a, which works only because a was scaled to unit
    // length just before. Nothing is left over when B is parallel to A, and that is refused below.
    VJOIN1(bp, b, -VDOT(b, a), a);
    const fastf_t lb = MAGNITUDE(bp);
    if (!(lb >= kTiny)) return refuse(s, Inpara::clear, "%sv_vec (B) is parallel to u_vec (A)\n", kPre);
    // The two axes are replaced together, once both have proved usable, so an old axis is never
    // paired with a new one.
    VMOVE(skt->u_vec, a);
    VSCALE(skt->v_vec, bp, 1.0 / lb);
    s->e_inpara = 0;
    return 0;
}

}  // namespace sketch_edit

using namespace sketch_edit;

// Gives a unit direction and returns 0, or returns 1 with a message if msg is set; tx and ty may
// be null. On a line the direction runs from the vertex towards the other end. On an arc it is the
// direction of travel, reversed at the start vertex.
extern "C" int sketch_tangent_at_vertex(const struct rt_sketch_internal *skt, int seg_idx,
                                        int vert_idx, fastf_t *tx, fastf_t *ty,
                                        struct zu_vls *msg) {
    RT_SKETCH_CK_MAGIC(skt);
    // Returning 1 lets a failure with fixed text be reported and returned in one statement. Those
    // paths have not written to tmp, so they have nothing to free.
    auto say = [msg](const char *text) {
        if (msg) zu_vls_strcat(msg, text);
        return 1;
    };
    struct zu_vls tmp = ZU_VLS_EMPTY;
    const void *seg = (seg_idx >= 0 && static_cast<size_t>(seg_idx) < skt->curve.count)
                          ? skt->curve.segment[seg_idx]
                          : nullptr;
    if (!seg) {
        zu_vls_printf(&tmp, "sketch_tangent_at_vertex: segment[%d] is NULL\n", seg_idx);
        say(zu_vls_cstr(&tmp));
        zu_vls_free(&tmp);
        return 1;
    }
    const uint32_t magic = *static_cast<const uint32_t *>(seg);
    if (magic != CURVE_LSEG_MAGIC && magic != CURVE_CARC_MAGIC) {
        zu_vls_printf(&tmp, "sketch_tangent_at_vertex: unsupported segment type (magic 0x%08x)\n",
                      magic);
        say(zu_vls_cstr(&tmp));
        zu_vls_free(&tmp);
        return 1;
    }
    // Lines and arcs both start with their two vertex indices after the magic.
    const auto *ends = static_cast<const line_seg *>(seg);
    // This proves that vert_idx exists in the sketch, not that it is an end of the segment.
    // Callers must pass one of the ends, because below any index other than the start is handled
    // as the end.
    if (!vertices_ok(skt, {ends->start, ends->end, vert_idx})) {
        zu_vls_printf(&tmp, "sketch_tangent_at_vertex: segment %d names a vertex the sketch lacks\n",
                      seg_idx);
        say(zu_vls_cstr(&tmp));
        zu_vls_free(&tmp);
        return 1;
    }
    const fastf_t *S = skt->verts[ends->start], *E = skt->verts[ends->end];
    point2d_t t;
    if (magic == CURVE_LSEG_MAGIC) {
        const fastf_t *from = skt->verts[vert_idx];
        const fastf_t *to = (vert_idx == ends->start) ? E : S;
        V2SUB2(t, to, from);
        const fastf_t len = sqrt(t[0] * t[0] + t[1] * t[1]);
        if (!(len >= kTiny)) {
            zu_vls_printf(&tmp, "sketch_tangent_at_vertex: zero-length line segment %d\n", seg_idx);
            say(zu_vls_cstr(&tmp));
            zu_vls_free(&tmp);
            return 1;
        }
        V2SCALE(t, t, 1.0 / len);
    } else {
        const auto *arc = static_cast<const carc_seg *>(seg);
        if (arc->radius < 0.0) {
            // On a full circle the end index names the centre, so only the start vertex lies on
            // the curve.
            if (vert_idx != arc->start)
                return say("sketch_tangent_at_vertex: full circle has no tangent at end\n");
            point2d_t d;
            V2SUB2(d, E, S);
            const fastf_t len = sqrt(d[0] * d[0] + d[1] * d[1]);
            if (!(len >= kTiny)) return say("sketch_tangent_at_vertex: full circle degenerate\n");
            // The tangent is the direction from the start to the centre, turned a quarter turn
            // left.
            V2SET(t, -d[1] / len, d[0] / len);
        } else {
            point2d_t C;
            // Clamping lets an arc whose radius is slightly short for its chord still yield a
            // tangent, that of a half circle around the midpoint. Splitting refuses the same arc.
            if (arc_centre(C, S, E, arc->radius, arc->center_is_left, true) != Arc::ok)
                return say("sketch_tangent_at_vertex: arc endpoints coincide\n");
            point2d_t q;
            V2SUB2(q, (vert_idx == arc->start) ? S : E, C);
            const fastf_t len = sqrt(q[0] * q[0] + q[1] * q[1]);
            if (!(len >= kTiny)) return say("sketch_tangent_at_vertex: arc vertex at centre\n");
            V2SCALE(q, q, 1.0 / len);
            // q is the unit radius pointing outward. Turned left it gives counter-clockwise
            // travel, turned right clockwise.
            if (arc->orientation == 0)
                V2SET(t, -q[1], q[0]);
            else
                V2SET(t, q[1], -q[0]);
            if (vert_idx == arc->start) V2SCALE(t, t, -1.0);
        }
    }
    if (tx) *tx = t[0];
    if (ty) *ty = t[1];
    return 0;
}
