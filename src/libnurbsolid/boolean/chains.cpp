// A face's intersection curves before splitting: duplicates and dangling ends between open
// curves are pruned, and the rest are linked end to start into chains.
#include <nurbsolid/boolean_eval.h>

#include <zu/log.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;  // 2^-32
constexpr double kBoolTol = 1e-4;
// Chains whose ends lie closer than this are stubs where more than two chain ends meet.
constexpr double kStub = 10 * kBoolTol;

ON_Curve *try_sub_curve(const ON_Curve *c, double t0, double t1) {
    try {
        return sub_curve(c, t0, t1);
    } catch (const InvalidInterval &) {
        return nullptr;
    }
}

// Length of the diagonal of the curve's box (the geometry layer's box is its tight box), else
// the chord; 0 for a missing piece.
double piece_size(const ON_Curve *c) {
    if (!c) return 0.0;
    ON_BoundingBox box;
    if (c->GetBoundingBox(box, false)) return box.Diagonal().Length();
    return c->PointAtStart().DistanceTo(c->PointAtEnd());
}

ON_Interval increasing(double a, double b) { return ON_Interval(std::min(a, b), std::max(a, b)); }

// Snaps the ends of o lying within 2^-32 of the same ends of d onto them.
void snap_to(ON_Interval &o, const ON_Interval &d) {
    if (std::fabs(o[0] - d[0]) < kZeroTol) o[0] = d[0];
    if (std::fabs(o[1] - d[1]) < kZeroTol) o[1] = d[1];
}

// One overlap between open curves A = w[l] and B = w[m].
void prune_overlap(ON_SimpleArray<ON_Curve *> &w, int l, int m, const ON_X_EVENT &ev) {
    ON_Curve *A = w[l], *B = w[m];
    ON_Interval DA = A->Domain(), DB = B->Domain();
    DA.MakeIncreasing();
    DB.MakeIncreasing();
    ON_Interval OA = increasing(ev.m_a[0], ev.m_a[1]), OB = increasing(ev.m_b[0], ev.m_b[1]);
    snap_to(OA, DA);
    snap_to(OB, DB);
    if (DA.Includes(OA, true) || DB.Includes(OB, true)) return;
    if (OB == DB) {
        delete B;
        w[m] = nullptr;
    } else if (OA == DA) {
        delete A;
        w[l] = nullptr;
    } else {
        try {
            ON_Curve *rest =
                std::fabs(OA[0] - DA[0]) < kZeroTol ? sub_curve(A, OA[1], DA[1]) : sub_curve(A, DA[0], OA[0]);
            delete A;
            w[l] = rest;
        } catch (const InvalidInterval &e) {
            zu_log("%s", e.what());
        }
    }
}

// One crossing between open curves: each keeps its larger side of the crossing, unless one ends
// there.
void prune_crossing(ON_SimpleArray<ON_Curve *> &w, int l, int m, const ON_X_EVENT &ev) {
    ON_Curve *A = w[l], *B = w[m];
    auto larger_side = [](const ON_Curve *c, double t) {
        const ON_Interval d = c->Domain();
        ON_Curve *lo = try_sub_curve(c, d.Min(), t), *hi = try_sub_curve(c, t, d.Max());
        if (piece_size(lo) < piece_size(hi)) {
            delete lo;
            return hi;
        }
        delete hi;
        return lo;
    };
    // One curve ending on the other, which runs on to either side (the rim of a coplanar face
    // meeting the line where a third face crosses): both sides of the other bound pieces of the
    // face, and it is cut in two there instead.
    auto ends_at = [](const ON_Curve *c, double t) {
        const ON_Interval d = c->Domain();
        ON_Curve *lo = try_sub_curve(c, d.Min(), t), *hi = try_sub_curve(c, t, d.Max());
        const bool end = std::min(piece_size(lo), piece_size(hi)) < kBoolTol;
        delete lo;
        delete hi;
        return end;
    };
    const bool a_ends = ends_at(A, ev.m_a[0]), b_ends = ends_at(B, ev.m_b[0]);
    if (a_ends != b_ends) {
        ON_Curve *&through = a_ends ? w[m] : w[l];
        const double t = a_ends ? ev.m_b[0] : ev.m_a[0];
        const ON_Interval d = through->Domain();
        ON_Curve *lo = try_sub_curve(through, d.Min(), t), *hi = try_sub_curve(through, t, d.Max());
        if (lo && hi) {
            delete through;
            through = lo;
            w.Append(hi);
            return;
        }
        delete lo;
        delete hi;
    }
    ON_Curve *keep_a = larger_side(A, ev.m_a[0]), *keep_b = larger_side(B, ev.m_b[0]);
    if (keep_a && keep_b) {
        delete A;
        delete B;
        w[l] = keep_a;
        w[m] = keep_b;
    } else {
        delete keep_a;
        delete keep_b;
    }
}

// Whether every point of `inner` lies within 1e-4 of `outer`: ends and seven points between.
bool lies_along(const ON_Curve &inner, const ON_Curve &outer) {
    const ON_Interval d = inner.Domain();
    for (int i = 0; i <= 8; ++i) {
        ON_ClassArray<ON_PX_EVENT> ev;
        if (!ON_Intersect(inner.PointAt(d.ParameterAt(i / 8.0)), outer, ev, kBoolTol) || ev.Count() == 0)
            return false;
    }
    return true;
}

// Two face pairs may report one stretch twice (the overlap of coplanar faces and the edge where
// a side of the other operand meets them), and a pair touching at a point reports a curve too
// small to cut anything: of two curves lying along each other the one along the other goes,
// and so does a curve smaller than the tolerance.
void drop_repeats(ON_SimpleArray<ON_Curve *> &w) {
    for (int l = 0; l < w.Count(); ++l)
        if (w[l] && piece_size(w[l]) < kBoolTol) {
            delete w[l];
            w[l] = nullptr;
        }
    for (int l = 0; l < w.Count(); ++l) {
        for (int m = l + 1; m < w.Count() && w[l]; ++m) {
            if (!w[m]) continue;
            ON_BoundingBox bl = w[l]->BoundingBox(), bm = w[m]->BoundingBox();
            bl.m_min -= ON_3dVector(kBoolTol, kBoolTol, kBoolTol);
            bl.m_max += ON_3dVector(kBoolTol, kBoolTol, kBoolTol);
            ON_BoundingBox common;
            if (!common.Intersection(bl, bm)) continue;
            // Of two curves along each other the earlier stays: the faces' own edges come first.
            const int gone = lies_along(*w[m], *w[l]) ? m : (lies_along(*w[l], *w[m]) ? l : -1);
            if (gone < 0) continue;
            delete w[gone];
            w[gone] = nullptr;
        }
    }
}

ON_Curve *segment(const ON_3dPoint &from, const ON_3dPoint &to) { return new ON_LineCurve(from, to); }

// The straight segment closing a chain onto its start, its parameter running as far as it does
// in space: a gap of 1e-10 on [0, 1] would take most of the domain of the closed chain joined
// into one curve, whose points there all lie at one place, and which so reads as no closed curve.
ON_Curve *closing_segment(const ON_3dPoint &from, const ON_3dPoint &to) {
    auto *line = new ON_LineCurve(from, to);
    line->SetDomain(0.0, from.DistanceTo(to));
    return line;
}

// The unit direction in which the chain leaves its start (at_end false) or its end, going away
// from that end into the chain; zero where its piece there has no direction.
ON_3dVector leaving(const LinkedCurve &c, bool at_end) {
    const ON_Curve *piece = c.m_pieces[at_end ? c.m_pieces.Count() - 1 : 0].m_uv_curve;
    if (!piece) return ON_3dVector::ZeroVector;
    const ON_Interval d = piece->Domain();
    const ON_3dVector t = piece->TangentAt(at_end ? d.Max() : d.Min());
    return at_end ? -t : t;
}

// Which of chain i's ends (0 its start, 1 its end) lies within the tolerance of chain j's
// nearest end, and that end of j; false when none does.
bool ends_meet(const LinkedCurve &i, const LinkedCurve &j, int &end_i, int &end_j) {
    double best = kBoolTol;
    bool found = false;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const double d = (a ? i.chain_end() : i.chain_start()).DistanceTo(b ? j.chain_end() : j.chain_start());
            if (d <= best) {
                best = d;
                end_i = a;
                end_j = b;
                found = true;
            }
        }
    return found;
}

// Where more than two chain ends meet (a curve ending on the middle of another that the pruning
// cut in two there), the two that go on most nearly straight through the point are linked: the
// other curves end on the through chain, and cut the pieces that chain makes. The partner of
// chain i's end `end_i` there: the first chain from `first` on whose end meets it where only two
// ends meet, -1 where chain i's end is not one of the straightest pair.
int straightest_partner(const ON_ClassArray<LinkedCurve> &cand, int i, int end_i, int first) {
    const ON_3dPoint at = end_i ? cand[i].chain_end() : cand[i].chain_start();
    struct End {
        int chain, end;
        ON_3dVector out;
    };
    std::vector<End> ends = {{i, end_i, leaving(cand[i], end_i == 1)}};
    for (int j = 0; j < cand.Count(); ++j) {
        if (j == i || cand[j].m_pieces.Count() == 0 || cand[j].chain_is_closed()) continue;
        for (int b = 0; b < 2; ++b)
            if ((b ? cand[j].chain_end() : cand[j].chain_start()).DistanceTo(at) <= kBoolTol)
                ends.push_back({j, b, leaving(cand[j], b == 1)});
    }
    if (ends.size() <= 2) return first;
    // A stub of a rounding's length at the point (a curve run on past a corner of the face it
    // was cut to) ends nowhere: where there is one, the first chain is taken as before.
    for (const End &e : ends)
        if (cand[e.chain].chain_start().DistanceTo(cand[e.chain].chain_end()) < kStub) return first;
    size_t p = 0, q = 1;
    double straightest = -HUGE_VAL;
    for (size_t m = 0; m < ends.size(); ++m)
        for (size_t n = m + 1; n < ends.size(); ++n) {
            if (ends[m].chain == ends[n].chain) continue;
            const double straight = -(ends[m].out * ends[n].out);
            if (straight > straightest) {
                straightest = straight;
                p = m;
                q = n;
            }
        }
    if (p == 0) return ends[q].chain;
    return -1;
}

}  // namespace

ON_SimpleArray<ON_Curve *> prune_ssi_curves(const ON_SimpleArray<SSICurve> &curves) {
    ON_SimpleArray<ON_Curve *> w;
    for (int i = 0; i < curves.Count(); ++i) w.Append(curves[i].m_uv_curve);
    drop_repeats(w);
    for (int l = 0; l < w.Count(); ++l) {
        if (!w[l] || w[l]->IsClosed()) continue;
        for (int m = l + 1; m < w.Count() && w[l]; ++m) {
            if (!w[m] || w[m]->IsClosed()) continue;
            ON_SimpleArray<ON_X_EVENT> events;
            ON_Intersect(w[l], w[m], events, kBoolTol, 0.0);
            if (events.Count() == 0) continue;
            if (events.Count() > 1) {
                zu_log("unexpected intersection between curves\n");
                continue;
            }
            if (events[0].m_type == ON_X_EVENT::ccx_overlap)
                prune_overlap(w, l, m, events[0]);
            else
                prune_crossing(w, l, m, events[0]);
        }
    }
    return w;
}

ON_ClassArray<LinkedCurve> chain_ssi_curves(const ON_SimpleArray<ON_Curve *> &curves, const ON_Surface *surface) {
    // Whether two ends d apart in (u, v) meet: within the tolerance there, or, on the surface,
    // a few times it there and within the tolerance in space.
    auto meet = [surface](const ON_3dPoint &p, const ON_3dPoint &q, double d) {
        if (d <= kBoolTol) return true;
        return surface && d <= 10 * kBoolTol &&
               surface->PointAt(p.x, p.y).DistanceTo(surface->PointAt(q.x, q.y)) <= kBoolTol;
    };
    ON_ClassArray<LinkedCurve> cand;
    for (int i = 0; i < curves.Count(); ++i) {
        if (!curves[i]) continue;
        SSICurve s;
        s.m_uv_curve = curves[i];
        cand.AppendNew().m_pieces.Append(s);
    }
    for (int i = 0; i < cand.Count(); ++i) {
        for (int j = 0; j < cand.Count() && cand[i].m_pieces.Count() > 0; ++j) {
            if (cand[i].chain_is_closed()) break;
            if (j == i || cand[j].m_pieces.Count() == 0 || cand[j].chain_is_closed()) continue;
            int end_i = 0, end_j = 0;
            if (ends_meet(cand[i], cand[j], end_i, end_j)) {
                const int partner = straightest_partner(cand, i, end_i, j);
                if (partner < 0 || (partner != j && partner < j)) continue;
                j = partner;
            }
            const double d_ss = cand[i].chain_start().DistanceTo(cand[j].chain_start());
            const double d_se = cand[i].chain_start().DistanceTo(cand[j].chain_end());
            const double d_es = cand[i].chain_end().DistanceTo(cand[j].chain_start());
            const double d_ee = cand[i].chain_end().DistanceTo(cand[j].chain_end());
            const double d = std::min({d_ss, d_se, d_es, d_ee});
            const ON_3dPoint p = d == d_ss || d == d_se ? cand[i].chain_start() : cand[i].chain_end();
            const ON_3dPoint q = d == d_ss || d == d_es ? cand[j].chain_start() : cand[j].chain_end();
            int first = -1, second = -1;
            if (d == d_se) {
                first = j, second = i;
            } else if (d == d_es) {
                first = i, second = j;
            } else if (d == d_ss) {
                if (cand[i].reverse_chain()) first = i, second = j;
            } else if (cand[j].reverse_chain()) {
                first = i, second = j;
            }
            if (!meet(p, q, d)) continue;
            if (first >= 0) {
                ON_SimpleArray<SSICurve> joined = cand[first].m_pieces;
                if (d > kZeroTol) {
                    SSICurve bridge;
                    bridge.m_uv_curve = segment(cand[first].chain_end(), cand[second].chain_start());
                    joined.Append(bridge);
                }
                for (int k = 0; k < cand[second].m_pieces.Count(); ++k) joined.Append(cand[second].m_pieces[k]);
                cand[i].Empty();
                cand[i].m_pieces = joined;
                cand[j].Empty();
                // The chain has new ends, which candidates already passed may meet (the four
                // sides of a box's section, met in the order side 1, 4, 2, 3, are linked 4-1 and
                // 2-3, and the two halves must still be joined): the walk starts again.
                j = -1;
            }
            const double gap = cand[i].chain_start().DistanceTo(cand[i].chain_end());
            if (gap < kBoolTol && gap >= kZeroTol) {
                SSICurve closing;
                closing.m_uv_curve = closing_segment(cand[i].chain_end(), cand[i].chain_start());
                cand[i].m_pieces.Append(closing);
            }
        }
    }
    ON_ClassArray<LinkedCurve> chains;
    for (int i = 0; i < cand.Count(); ++i)
        if (cand[i].m_pieces.Count() > 0) chains.Append(cand[i]);
    return chains;
}
