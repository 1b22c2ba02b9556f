// Index-based editing calls over a B-rep's tables, with the interpolated curves and surfaces.
#include <nurbsolid/brep_edit.h>

#include <brepkit/brepkit.h>
#include <zu/log.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool valid_index(int i, int count) { return i >= 0 && i < count; }

// The curve entry when the index is in range and it is a NURBS curve; logs the reason otherwise.
ON_NurbsCurve *nurbs_curve_at(ON_Brep *brep, int curve_id) {
    if (!brep || !valid_index(curve_id, brep->m_C3.Count())) {
        zu_log("curve_id is out of range\n");
        return nullptr;
    }
    ON_NurbsCurve *nc = ON_NurbsCurve::Cast(brep->m_C3[curve_id]);
    if (!nc) zu_log("curve %d is not a NURBS curve\n", curve_id);
    return nc;
}

// The surface counterpart of nurbs_curve_at: the reason is already logged when it returns null, so
// callers simply give up.
ON_NurbsSurface *nurbs_surface_at(ON_Brep *brep, int surface_id) {
    if (!brep || !valid_index(surface_id, brep->m_S.Count())) {
        zu_log("surface_id is out of range\n");
        return nullptr;
    }
    ON_NurbsSurface *ns = ON_NurbsSurface::Cast(brep->m_S[surface_id]);
    if (!ns) zu_log("surface %d is not a NURBS surface\n", surface_id);
    return ns;
}

template <class Array>
void remove_entry(Array &table, int i) {
    delete table[i];
    table[i] = nullptr;
    table.Remove(i);
}

// Cubic B-spline basis values N_(span-3) .. N_span at t over the textbook knot vector U.
void cubic_basis(const std::vector<double> &U, int span, double t, double N[4]) {
    double left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
    N[0] = 1.0;
    for (int j = 1; j <= 3; ++j) {
        left[j] = t - U[static_cast<size_t>(span + 1 - j)];
        right[j] = U[static_cast<size_t>(span + j)] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            // Repeated knots can make the denominator zero; such a term counts as zero by
            // convention.
            const double temp = den != 0.0 ? N[r] / den : 0.0;
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

// Control points R_0 .. R_(q+2) of the cubic through Q_0 .. Q_q at the knots U_3 .. U_(q+3) of
// U (q + 7 textbook knots), with end derivatives taken from the end chords. The inner points
// solve the tridiagonal system of the basis values at the interior knots; a line of two points
// is fixed by its end rules and a line of three by its one inner equation.
std::vector<ON_3dPoint> interpolate_line(const std::vector<ON_3dPoint> &Q, const std::vector<double> &U) {
    const int q = static_cast<int>(Q.size()) - 1;
    // There are two more control points than data points, for the two end derivatives. Two points
    // give four control points, which lie evenly on the straight line between them.
    std::vector<ON_3dPoint> R(static_cast<size_t>(q + 3));
    auto Qa = [&](int i) { return Q[static_cast<size_t>(i)]; };
    auto Ua = [&](int i) { return U[static_cast<size_t>(i)]; };
    R[0] = Qa(0);
    // A clamped cubic leaves its start with derivative 3 (R_1 - R_0) / U_4, so this choice makes
    // the derivative equal to the first chord. The far end mirrors it with the last knot interval.
    R[1] = Qa(0) + (Ua(4) / 3.0) * (Qa(1) - Qa(0));
    R[static_cast<size_t>(q + 2)] = Qa(q);
    R[static_cast<size_t>(q + 1)] = Qa(q) - ((1.0 - Ua(q + 2)) / 3.0) * (Qa(q) - Qa(q - 1));
    if (q < 2) return R;
    // Row r (1 .. q-1): Q_r = b0 R_r + b1 R_(r+1) + b2 R_(r+2); unknowns R_2 .. R_q.
    std::vector<double> e(static_cast<size_t>(q + 2), 0.0);
    double prev_b2 = 0.0, den = 1.0;
    for (int r = 1; r <= q - 1; ++r) {
        double N[4];
        // At the knot that opens the span the fourth value N[3] is zero, so each row has only
        // three unknown neighbours and the system is tridiagonal.
        cubic_basis(U, r + 3, Ua(r + 3), N);
        ON_3dPoint rhs = Qa(r);
        // R_1 and R_(q+1) are already fixed by the end rules, so their share moves to the
        // right-hand side. With three points, the single row is both first and last and both
        // corrections apply.
        if (r == 1) rhs = rhs - ON_3dVector(N[0] * R[1]);
        if (r == q - 1) rhs = rhs - ON_3dVector(N[2] * R[static_cast<size_t>(q + 1)]);
        const size_t k = static_cast<size_t>(r + 1);
        if (r == 1) {
            den = N[1];
            R[k] = rhs / den;
        } else {
            // Forward elimination: the factor kept in e removes the lower neighbour from this row
            // and is used again by the backward pass. The rows must therefore run in rising order.
            e[k] = prev_b2 / den;
            den = N[1] - N[0] * e[k];
            R[k] = (rhs - ON_3dVector(N[0] * R[k - 1])) / den;
        }
        prev_b2 = N[2];
    }
    // Backward pass: R_q is final after the elimination, and each earlier point subtracts its
    // already solved right neighbour. With q = 2 there is nothing left to do.
    for (int i = q - 1; i >= 2; --i) R[static_cast<size_t>(i)] = R[static_cast<size_t>(i)] - ON_3dVector(e[static_cast<size_t>(i + 1)] * R[static_cast<size_t>(i + 1)]);
    return R;
}

// Averaged chord-length parameters of `count` values over `runs` runs of points, the k-th point of
// run j at index first(j) + k·stride; uniform when no run has positive length.
std::vector<double> averaged_parameters(const std::vector<ON_3dPoint> &pts, int count, int runs, int run_step,
                                        int stride) {
    std::vector<double> s(static_cast<size_t>(count), 0.0);
    s.back() = 1.0;
    // With two values the ends 0 and 1 are the whole answer. The callers pass a count of at least
    // 2.
    if (count < 3) return s;
    int counted = 0;
    std::vector<double> acc(static_cast<size_t>(count), 0.0);
    for (int j = 0; j < runs; ++j) {
        auto P = [&](int k) { return pts[static_cast<size_t>(j * run_step + k * stride)]; };
        double L = 0.0;
        for (int k = 1; k < count; ++k) L += P(k).DistanceTo(P(k - 1));
        // A run whose points all coincide has no length to divide by, so it is left out of both
        // the sum and the count. Written as a negation, the test also drops a NaN length.
        if (!(L > 0.0)) continue;
        ++counted;
        double run = 0.0;
        // Each inner value is the share of the run's length covered so far. Chords of 1 and 3 give
        // 0.25, a second run with chords of 2 and 2 gives 0.5, and the average is 0.375.
        for (int k = 1; k < count - 1; ++k) {
            run += P(k).DistanceTo(P(k - 1));
            acc[static_cast<size_t>(k)] += run / L;
        }
    }
    // If every run was dropped, the values are spread evenly, for instance 0.25, 0.5, 0.75 for a
    // count of five.
    for (int k = 1; k < count - 1; ++k)
        s[static_cast<size_t>(k)] = counted > 0 ? acc[static_cast<size_t>(k)] / counted
                                                : static_cast<double>(k) / (count - 1);
    return s;
}

// Four zeros and four ones clamp the ends, and the inner parameters become the interior knots. {0,
// 0.4, 1} gives nine knots, the q + 7 that interpolate_line expects for q = 2. At least two
// parameters are needed.
std::vector<double> cubic_knots(const std::vector<double> &params) {
    std::vector<double> U(4, 0.0);
    U.insert(U.end(), params.begin() + 1, params.end() - 1);
    U.insert(U.end(), 4, 1.0);
    return U;
}

// Reads the chord list with the shift used in brep_curve_interpCrv, where k may start at -1.
ON_3dVector chord(const std::vector<ON_3dVector> &q, int k) { return q[static_cast<size_t>(k + 1)]; }

}  // namespace

// The caller owns the new, empty B-rep and has to delete it.
ON_Brep *brep_create() { return new ON_Brep(); }

int brep_vertex_create(ON_Brep *brep, const ON_3dPoint &point) {
    if (!brep) return -1;
    ON_BrepVertex &v = brep->NewVertex(point, 0.0);
    return v.m_vertex_index;
}

bool brep_vertex_remove(ON_Brep *brep, int v_id) {
    if (!brep || !valid_index(v_id, brep->m_V.Count())) {
        zu_log("v_id is out of range\n");
        return false;
    }
    // Vertices are stored by value, so nothing is deleted here, unlike the curve and surface
    // tables with their pointers.
    brep->m_V.Remove(v_id);
    return true;
}

int brep_curve2d_make_line(ON_Brep *brep, const ON_2dPoint &from, const ON_2dPoint &to) {
    if (!brep) return -1;
    auto *line = new ON_LineCurve(from, to);
    // Fixes the domain at 0 to 1 whatever the length of the line, so callers can give parameters
    // on it without measuring it. The B-rep takes over the curve.
    line->SetDomain(0.0, 1.0);
    return brep->AddTrimCurve(line);
}

bool brep_curve2d_remove(ON_Brep *brep, int curve_id) {
    if (!brep || !valid_index(curve_id, brep->m_C2.Count())) {
        zu_log("curve_id is out of range\n");
        return false;
    }
    remove_entry(brep->m_C2, curve_id);
    return true;
}

int brep_curve_make(ON_Brep *brep, const ON_3dPoint &position) {
    if (!brep) return -1;
    // Order 3 means degree 2, with four control points in three dimensions. The curve is rational,
    // but all weights are 1, so they do not affect its shape until one is changed.
    auto *curve = new ON_NurbsCurve(3, true, 3, 4);
    const ON_3dPoint cv[4] = {{-0.1, -1.5, 0}, {0.1, -0.5, 0}, {0.1, 0.5, 0}, {-0.1, 1.5, 0}};
    for (int i = 0; i < 4; ++i) curve->SetCV(i, ON_4dPoint(cv[i].x, cv[i].y, cv[i].z, 1.0));
    curve->MakeClampedUniformKnotVector(1.0);
    curve->Translate(ON_3dVector(position));
    return brep->AddEdgeCurve(curve);
}

int brep_curve_in(ON_Brep *brep, bool is_rational, int order, int cv_count, const std::vector<ON_4dPoint> &cv) {
    if (!brep) return -1;
    // The sign is tested first, because a negative count would turn into a huge number in the cast
    // to size_t.
    if (cv_count < 0 || static_cast<size_t>(cv_count) != cv.size()) {
        zu_log("cv_count is not equal to cv.size()\n");
        return -1;
    }
    // The smart pointer frees the curve if Create refuses the order or the count; release passes
    // it to the B-rep only when it is complete.
    auto curve = std::make_unique<ON_NurbsCurve>();
    if (!curve->Create(3, is_rational, order, cv_count)) return -1;
    for (int i = 0; i < cv_count; ++i) curve->SetCV(i, cv[static_cast<size_t>(i)]);
    curve->MakeClampedUniformKnotVector(1.0);
    return brep->AddEdgeCurve(curve.release());
}

// Local cubic interpolation: tangents from weighted neighbouring chords, one Bezier piece per
// span joined at triple knots. Fewer than three points give -1 (the chord extension needs two
// chords); a point whose two weights vanish (collinear neighbours) takes the chord average.
int brep_curve_interpCrv(ON_Brep *brep, const std::vector<ON_3dPoint> &points) {
    const int N = static_cast<int>(points.size());
    if (!brep || N < 3) return -1;
    // q[k + 1] holds chord q_k for k = -1 .. N + 1.
    std::vector<ON_3dVector> q(static_cast<size_t>(N + 3));
    auto Q = [&](int k) -> ON_3dVector & { return q[static_cast<size_t>(k + 1)]; };
    for (int k = 1; k <= N - 1; ++k) Q(k) = points[static_cast<size_t>(k)] - points[static_cast<size_t>(k - 1)];
    // Two extra chords at each end continue the change between the last two known ones, so the end
    // points get tangents by the same rule as the others. The order matters: Q(0) feeds Q(-1), and
    // Q(N) feeds Q(N + 1).
    Q(0) = 2.0 * Q(1) - Q(2);
    Q(-1) = 2.0 * Q(0) - Q(1);
    Q(N) = 2.0 * Q(N - 1) - Q(N - 2);
    Q(N + 1) = 2.0 * Q(N) - Q(N - 1);
    std::vector<double> tk(static_cast<size_t>(N + 2));
    // Entry k measures how far the path turns between chords k - 1 and k; it is zero when they are
    // parallel.
    for (int k = 0; k <= N + 1; ++k) tk[static_cast<size_t>(k)] = ON_CrossProduct(chord(q, k - 1), chord(q, k)).Length();
    std::vector<ON_3dVector> T(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k) {
        const double c0 = tk[static_cast<size_t>(k)], c2 = tk[static_cast<size_t>(k + 2)];
        // The chord on the straighter side gets the greater weight. If the path is straight before
        // the point, c0 = 0 and ak = 0, so the tangent is the incoming chord and the straight
        // stretch stays straight.
        const double ak = c0 + c2 == 0.0 ? 0.5 : c0 / (c0 + c2);
        ON_3dVector t = (1.0 - ak) * chord(q, k) + ak * chord(q, k + 1);
        t.Unitize();
        T[static_cast<size_t>(k)] = t;
    }
    std::vector<ON_3dPoint> cv{points[0]};
    std::vector<double> u{0.0};
    for (int k = 0; k < N - 1; ++k) {
        const ON_3dPoint &A = points[static_cast<size_t>(k)], &B = points[static_cast<size_t>(k + 1)];
        const ON_3dVector TA = T[static_cast<size_t>(k)], TB = T[static_cast<size_t>(k + 1)];
        const ON_3dVector S = TA + TB, D = B - A;
        // alpha solves s·alpha² + b·alpha - 36·|D|² = 0, which gives the piece the same speed at
        // both ends and in its middle. For unit tangents along x and D = (3, 0, 0): s = 12, b =
        // 72, disc = 20736, so alpha = (144 - 72) / 24 = 3 and the inner points lie at the thirds.
        // The sum of two unit tangents is at most 2 long, so s is at least 12 and the divisions
        // are sound.
        const double s = 16.0 - S.LengthSquared(), b = 12.0 * (S * D);
        const double disc = b * b + 4.0 * s * 36.0 * D.LengthSquared();
        double alpha;
        if (disc < 0.0)
            alpha = -1.0;
        else if (std::fabs(disc) < 1e-6)
            alpha = -b / (2.0 * s);
        else {
            alpha = (std::sqrt(disc) - b) / (2.0 * s);
            if (!(alpha > 0.0)) alpha = -1.0;
        }
        const ON_3dPoint Q1 = A + (alpha / 3.0) * TA, Q2 = B - (alpha / 3.0) * TB;
        cv.push_back(Q1);
        cv.push_back(Q2);
        // B closes this piece and opens the next, so it is stored once. Together with the first
        // point that makes 3 (N - 1) + 1 = 3N - 2 control points.
        cv.push_back(B);
        u.push_back(u.back() + 3.0 * Q1.DistanceTo(Q2));
    }
    auto curve = std::make_unique<ON_NurbsCurve>(3, false, 4, 3 * N - 2);
    for (int i = 0; i < 3 * N - 2; ++i) curve->SetCV(i, cv[static_cast<size_t>(i)]);
    int knot = 0;
    for (int i = 0; i < 3; ++i) curve->SetKnot(knot++, 0.0);
    // A triple knot at each inner point makes the cubic pass through it. Dividing by the last u
    // brings the domain to 0 to 1. In total there are 3 + 3 (N - 2) + 3 = 3N knots, the number
    // this library wants for order 4 and 3N - 2 control points.
    for (int k = 1; k <= N - 2; ++k)
        for (int i = 0; i < 3; ++i) curve->SetKnot(knot++, u[static_cast<size_t>(k)] / u.back());
    for (int i = 0; i < 3; ++i) curve->SetKnot(knot++, 1.0);
    return brep->AddEdgeCurve(curve.release());
}

int brep_curve_copy(ON_Brep *brep, int curve_id) {
    if (!brep || !valid_index(curve_id, brep->m_C3.Count())) {
        zu_log("curve_id is out of range\n");
        return -1;
    }
    const ON_Curve *curve = brep->m_C3[curve_id];
    if (!curve) return -1;
    // The duplicate is a separate object, so later edits of one curve leave the other alone.
    return brep->AddEdgeCurve(curve->DuplicateCurve());
}

bool brep_curve_remove(ON_Brep *brep, int curve_id) {
    if (!brep || !valid_index(curve_id, brep->m_C3.Count())) {
        zu_log("curve_id is out of range\n");
        return false;
    }
    remove_entry(brep->m_C3, curve_id);
    return true;
}

bool brep_curve_move(ON_Brep *brep, int curve_id, const ON_3dVector &point) {
    if (!brep || !valid_index(curve_id, brep->m_C3.Count())) {
        zu_log("curve_id is out of range\n");
        return false;
    }
    ON_Curve *curve = brep->m_C3[curve_id];
    // Works on any curve type, because it does not go through nurbs_curve_at; a null entry gives
    // false.
    return curve && curve->Translate(point);
}

bool brep_curve_set_cv(ON_Brep *brep, int curve_id, int CV_id, const ON_4dPoint &point) {
    ON_NurbsCurve *nc = nurbs_curve_at(brep, curve_id);
    return nc && nc->SetCV(CV_id, point);
}

bool brep_curve_reverse(ON_Brep *brep, int curve_id) {
    ON_NurbsCurve *nc = nurbs_curve_at(brep, curve_id);
    return nc && nc->Reverse();
}

bool brep_curve_insert_knot(ON_Brep *brep, int curve_id, double knot_value, int multiplicity) {
    ON_NurbsCurve *nc = nurbs_curve_at(brep, curve_id);
    return nc && nc->InsertKnot(knot_value, multiplicity);
}

bool brep_curve_trim(ON_Brep *brep, int curve_id, double start_param, double end_param) {
    ON_NurbsCurve *nc = nurbs_curve_at(brep, curve_id);
    // Cuts the curve in place: it keeps its id, and the part outside the interval is lost.
    return nc && nc->Trim(ON_Interval(start_param, end_param));
}

bool brep_curve_split(ON_Brep *brep, int curve_id, double param) {
    ON_NurbsCurve *nc = nurbs_curve_at(brep, curve_id);
    if (!nc) return false;
    ON_Curve *left = nullptr, *right = nullptr;
    // The halves are new curves, so a failed split frees whichever was made and leaves the
    // original in the table.
    if (!nc->Split(param, left, right)) {
        delete left;
        delete right;
        return false;
    }
    // The old entry goes first, and nc must not be used after this. With five curves, splitting id
    // 1 moves the old ids 2 to 4 down to 1 to 3, and the halves become 4 and 5.
    remove_entry(brep->m_C3, curve_id);
    const int a = brep->AddEdgeCurve(left);
    const int b = brep->AddEdgeCurve(right);
    zu_log("old curve removed, id: %d, new curve id: %d, %d\n", curve_id, a, b);
    return true;
}

int brep_curve_join(ON_Brep *brep, int curve_id_1, int curve_id_2) {
    ON_NurbsCurve *c1 = nurbs_curve_at(brep, curve_id_1);
    if (!c1) return -1;
    ON_NurbsCurve *c2 = nurbs_curve_at(brep, curve_id_2);
    // Joining a curve with itself is refused; otherwise one object would be matched against itself
    // and two removals would follow for a single entry.
    if (!c2 || c1 == c2) return -1;
    // Brings the end of the first curve and the start of the second together, changing the stored
    // curves in place. This has to precede the join, which runs with a tolerance of zero.
    if (!ON_ForceMatchCurveEnds(*c1, 1, *c2, 0)) {
        zu_log("ON_ForceMatchCurveEnds failed\n");
        return -1;
    }
    ON_SimpleArray<const ON_Curve *> in;
    in.Append(c1);
    in.Append(c2);
    ON_SimpleArray<ON_Curve *> out;
    ON_JoinCurves(in, out, 0.0, 0.0, false, false);
    // Anything but one curve means the two were not joined. The results belong to this function at
    // that point, so they are freed and both originals stay.
    if (out.Count() != 1) {
        for (int i = 0; i < out.Count(); ++i) delete out[i];
        zu_log("ON_JoinCurves failed\n");
        return -1;
    }
    remove_entry(brep->m_C3, curve_id_1);
    // The first removal moves later entries down, so a second id above the first is one lower now:
    // for ids 1 and 4 the second removal is at 3, for 4 and 1 it is at 1.
    remove_entry(brep->m_C3, curve_id_2 > curve_id_1 ? curve_id_2 - 1 : curve_id_2);
    return brep->AddEdgeCurve(out[0]);
}

int brep_surface_make(ON_Brep *brep, const ON_3dPoint &position) {
    if (!brep) return -1;
    auto *surface = new ON_NurbsSurface(3, true, 3, 3, 4, 4);
    const double c[4] = {-1.5, -0.5, 0.5, 1.5};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Only the four inner control points are raised to 0.5, which gives a shallow bump
            // over a flat border. The first index runs along y and the second along x.
            const bool inner = (i == 1 || i == 2) && (j == 1 || j == 2);
            surface->SetCV(i, j, ON_4dPoint(c[j], c[i], inner ? 0.5 : 0.0, 1.0));
        }
    surface->MakeClampedUniformKnotVector(0, 1.0);
    surface->MakeClampedUniformKnotVector(1, 1.0);
    surface->Translate(ON_3dVector(position));
    return brep->AddSurface(surface);
}

int brep_surface_extract_vertex(ON_Brep *brep, int surface_id, double u, double v) {
    ON_NurbsSurface *ns = nurbs_surface_at(brep, surface_id);
    if (!ns) return -1;
    ON_3dPoint p;
    if (!ns->EvPoint(u, v, p)) return -1;
    // The vertex is a copy of the evaluated point and does not follow the surface when that is
    // edited later.
    return brep->NewVertex(p, 0.0).m_vertex_index;
}

int brep_surface_extract_curve(ON_Brep *brep, int surface_id, int dir, double t) {
    ON_NurbsSurface *ns = nurbs_surface_at(brep, surface_id);
    if (!ns) return -1;
    // With dir 0 the first parameter varies and the second is held at t; dir 1 is the reverse. The
    // result is a new curve that the B-rep takes over.
    ON_Curve *iso = ns->IsoCurve(dir, t);
    if (!iso) return -1;
    return brep->AddEdgeCurve(iso);
}

int brep_surface_copy(ON_Brep *brep, int surface_id) {
    if (!brep || !valid_index(surface_id, brep->m_S.Count())) {
        zu_log("surface_id is out of range\n");
        return -1;
    }
    const ON_Surface *surface = brep->m_S[surface_id];
    if (!surface) return -1;
    return brep->AddSurface(surface->DuplicateSurface());
}

// Global bicubic interpolation: averaged chord-length parameters in each direction, the runs
// interpolated along the second direction, then the columns of their control points along the
// first.
int brep_surface_interpCrv(ON_Brep *brep, int cv_count_x, int cv_count_y, const std::vector<ON_3dPoint> &points) {
    if (!brep) return -1;
    // Counts below 2 are raised to 2 before the size check, so a call with 0 and 0 still needs
    // four points. The factors are widened before they are multiplied, so large counts do not
    // overflow int.
    const int n = std::max(cv_count_x, 2), m = std::max(cv_count_y, 2);
    if (points.size() != static_cast<size_t>(n) * static_cast<size_t>(m)) return -1;
    const std::vector<double> s = averaged_parameters(points, n, m, n, 1);
    const std::vector<double> t = averaged_parameters(points, m, n, 1, n);
    const std::vector<double> U = cubic_knots(s), V = cubic_knots(t);
    std::vector<std::vector<ON_3dPoint>> runs;
    for (int k = 0; k < n; ++k) {
        std::vector<ON_3dPoint> line(points.begin() + k * m, points.begin() + (k + 1) * m);
        runs.push_back(interpolate_line(line, V));
    }
    // Each interpolation pass adds two control points in its direction: 4 by 4 points give a
    // surface with 6 by 6 control points of order 4.
    auto surface = std::make_unique<ON_NurbsSurface>(3, false, 4, 4, n + 2, m + 2);
    // The second pass treats the first pass's control points as data. It covers all m + 2 columns,
    // including those that came only from the end rules.
    for (int j = 0; j < m + 2; ++j) {
        std::vector<ON_3dPoint> line;
        for (int k = 0; k < n; ++k) line.push_back(runs[static_cast<size_t>(k)][static_cast<size_t>(j)]);
        const std::vector<ON_3dPoint> col = interpolate_line(line, U);
        for (int k = 0; k < n + 2; ++k) surface->SetCV(k, j, col[static_cast<size_t>(k)]);
    }
    // The library's knot vectors leave out the first and last textbook knot, so index i goes to
    // slot i - 1 and both ends are skipped.
    for (size_t i = 1; i + 1 < U.size(); ++i) surface->SetKnot(0, static_cast<int>(i - 1), U[i]);
    for (size_t i = 1; i + 1 < V.size(); ++i) surface->SetKnot(1, static_cast<int>(i - 1), V[i]);
    return brep->AddSurface(surface.release());
}

bool brep_surface_move(ON_Brep *brep, int surface_id, const ON_3dVector &point) {
    if (!brep || !valid_index(surface_id, brep->m_S.Count())) {
        zu_log("surface_id is out of range\n");
        return false;
    }
    ON_Surface *surface = brep->m_S[surface_id];
    return surface && surface->Translate(point);
}

bool brep_surface_set_cv(ON_Brep *brep, int surface_id, int cv_id_u, int cv_id_v, const ON_4dPoint &point) {
    ON_NurbsSurface *ns = nurbs_surface_at(brep, surface_id);
    return ns && ns->SetCV(cv_id_u, cv_id_v, point);
}

bool brep_surface_trim(ON_Brep *brep, int surface_id, int dir, double start_param, double end_param) {
    ON_NurbsSurface *ns = nurbs_surface_at(brep, surface_id);
    // Limits one parameter direction and leaves the other at full width; a patch cut on all sides
    // takes two calls.
    return ns && ns->Trim(dir, ON_Interval(start_param, end_param));
}

bool brep_surface_split(ON_Brep *brep, int surface_id, int dir, double param) {
    ON_NurbsSurface *ns = nurbs_surface_at(brep, surface_id);
    if (!ns) return false;
    ON_Surface *low = nullptr, *high = nullptr;
    if (!ns->Split(dir, param, low, high)) {
        delete low;
        delete high;
        return false;
    }
    // As with curves, the old surface is removed before the halves are added, so later ids move
    // down by one and both halves are at the end of the table. ns is no longer valid here.
    remove_entry(brep->m_S, surface_id);
    const int a = brep->AddSurface(low);
    const int b = brep->AddSurface(high);
    zu_log("brep_surface_split: split surface %d into %d and %d\n", surface_id, a, b);
    return true;
}

int brep_surface_create_ruled(ON_Brep *brep, int curve_id_1, int curve_id_2) {
    ON_NurbsCurve *c1 = nurbs_curve_at(brep, curve_id_1);
    if (!c1) return -1;
    ON_NurbsCurve *c2 = nurbs_curve_at(brep, curve_id_2);
    if (!c2) return -1;
    auto surface = std::make_unique<ON_NurbsSurface>();
    // The surface joins points of the two curves by straight lines. Both curves stay in the table
    // under their ids.
    if (!surface->CreateRuledSurface(*c1, *c2)) return -1;
    return brep->AddSurface(surface.release());
}

int brep_surface_tensor_product(ON_Brep *brep, int curve_id_1, int curve_id_2) {
    if (!brep || !valid_index(curve_id_1, brep->m_C3.Count()) || !valid_index(curve_id_2, brep->m_C3.Count())) {
        zu_log("curve_id is out of range\n");
        return -1;
    }
    const ON_Curve *c1 = brep->m_C3[curve_id_1], *c2 = brep->m_C3[curve_id_2];
    if (!c1 || !c2) return -1;
    // Sweeps one curve along the other. Any curve type will do, since the entries are not cast to
    // NURBS. The sum surface is a local that ends with the call, so the table gets its separate
    // NURBS form.
    ON_SumSurface sum;
    if (!sum.Create(*c1, *c2)) return -1;
    ON_NurbsSurface *surface = sum.NurbsSurface();
    if (!surface) return -1;
    return brep->AddSurface(surface);
}

// A failed revolution (a degenerate axis, a zero angle) adds nothing and answers -1 rather than
// an empty surface.
int brep_surface_revolution(ON_Brep *brep, int curve_id, const ON_3dPoint &line_start, const ON_3dPoint &line_end,
                            double angle) {
    ON_NurbsCurve *curve = nurbs_curve_at(brep, curve_id);
    if (!curve) return -1;
    ON_Line axis(line_start, line_end);
    // A negative angle becomes a positive one about the reversed axis, which is the same rotation:
    // -90 degrees about +z equals 90 degrees about -z. Zero takes this branch too and stays zero.
    if (angle < ON_ZERO_TOLERANCE) {
        axis.Reverse();
        angle = -angle;
    }
    ON_RevSurface rev;
    // Angles above a full turn are cut to 2π, so 3π gives one closed revolution and no overlap.
    if (!rev.Create(*curve, axis, ON_Interval(0.0, std::min(angle, 2.0 * ON_PI)))) return -1;
    auto surface = std::make_unique<ON_NurbsSurface>();
    if (!rev.GetNurbForm(*surface)) return -1;
    return brep->AddSurface(surface.release());
}

bool brep_surface_remove(ON_Brep *brep, int surface_id) {
    if (!brep || !valid_index(surface_id, brep->m_S.Count())) {
        zu_log("surface_id is out of range\n");
        return false;
    }
    remove_entry(brep->m_S, surface_id);
    return true;
}

int brep_edge_create(ON_Brep *brep, int from, int to, int curve) {
    if (!brep || !valid_index(from, brep->m_V.Count()) || !valid_index(to, brep->m_V.Count())) return -1;
    ON_BrepEdge &edge = brep->NewEdge(brep->m_V[from], brep->m_V[to], curve);
    // A negative index on the returned edge is the sign that NewEdge failed, so the tolerance is
    // set only on a real edge.
    if (edge.m_edge_index < 0) return -1;
    edge.m_tolerance = 0.0;
    return edge.m_edge_index;
}

int brep_face_create(ON_Brep *brep, int surface) {
    if (!brep || !valid_index(surface, brep->m_S.Count())) {
        zu_log("surface is out of range\n");
        return -1;
    }
    // The new face has a surface but no boundary yet. Building goes on with brep_loop_create, and
    // then brep_trim_create for each side of the loop.
    return brep->NewFace(surface).m_face_index;
}

bool brep_face_reverse(ON_Brep *brep, int face) {
    if (!brep || !valid_index(face, brep->m_F.Count())) {
        zu_log("face is out of range\n");
        return false;
    }
    // Flips the orientation of the face, so a second call restores it.
    brep->FlipFace(brep->m_F[face]);
    return true;
}

int brep_loop_create(ON_Brep *brep, int face_id) {
    if (!brep || !valid_index(face_id, brep->m_F.Count())) {
        zu_log("face_id is out of range\n");
        return -1;
    }
    // The loop is marked as an outer boundary and starts without trims.
    return brep->NewLoop(ON_BrepLoop::outer, brep->m_F[face_id]).m_loop_index;
}

// The loop, the edge and the 2D curve must all exist already, so this is the last step in building
// a face. A nonzero orientation means the trim runs against the direction of its edge.
int brep_trim_create(ON_Brep *brep, int loop_id, int edge_id, int orientation, int para_curve_id) {
    if (!brep) return -1;
    if (!valid_index(loop_id, brep->m_L.Count())) {
        zu_log("loop_id is out of range\n");
        return -1;
    }
    if (!valid_index(edge_id, brep->m_E.Count())) {
        zu_log("edge_id is out of range\n");
        return -1;
    }
    if (!valid_index(para_curve_id, brep->m_C2.Count())) {
        zu_log("para_curve_id is out of range\n");
        return -1;
    }
    ON_BrepLoop &loop = brep->m_L[loop_id];
    ON_BrepTrim &trim = brep->NewTrim(brep->m_E[edge_id], orientation != 0, loop, para_curve_id);
    if (trim.m_trim_index < 0) return -1;
    trim.m_type = ON_BrepTrim::mated;
    const ON_Surface *surface = loop.SurfaceOf();
    const ON_Curve *c2 = brep->m_C2[para_curve_id];
    if (surface && c2) {
        // Only the part of the 2D curve that the trim uses is tested for running along a constant
        // parameter. Without a surface or a curve there is nothing to test, and m_iso keeps the
        // value it had.
        const ON_Interval domain = trim.ProxyCurveDomain();
        trim.m_iso = surface->IsIsoparametric(*c2, &domain);
    }
    trim.m_tolerance[0] = trim.m_tolerance[1] = 0.0;
    return trim.m_trim_index;
}
