// Pullback of 3D curves onto surfaces: samples projected into (u, v), cut into segments where
// they jump across a closed seam, and the repair of chains of pulled-back curves.
#include <nurbsolid/closest_point.h>
#include <nurbsolid/pullback.h>
#include <nurbsolid/surface_services.h>

#include <brepkit/brepkit.h>
#include <zu/log.h>

#include <climits>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace {

// Goes to the free seam and singularity tests. The member surf->IsAtSeam(u, v) takes no tolerance,
// so the two kinds of test can differ on a sample close to the seam.
const double kSeamTol = 0.001;

// False when the curve cannot be evaluated at t or no closest point is found; uv is then not to be
// used. The samplers leave such a parameter out and go on, so a segment can hold fewer samples
// than parameters tried.
bool project(const pbc_data *data, double t, double same_tol, double within_tol, ON_2dPoint &uv) {
    ON_3dPoint q;
    double dist = 0.0;
    ON_3dPoint p;
    if (!data->curve->EvPoint(t, p)) return false;
    return surface_GetClosestPoint3dFirstOrder(data->surf, p, uv, q, dist, 0, same_tol, within_tol);
}

// The curve's span boundaries cut to [t0, t1]: the last boundary not above t0 becomes t0 and,
// when t1 lies before the last boundary, the one after the last boundary below t1 becomes t1.
std::vector<double> cut_span_vector(const ON_Curve *curve, double t0, double t1) {
    const int count = curve->SpanCount();
    // A curve of count spans has count + 1 boundaries.
    std::vector<double> knots(static_cast<size_t>(std::max(count, 1)) + 1, 0.0);
    if (count < 1 || !curve->GetSpanVector(knots.data())) return {t0, t1};
    size_t first = 0;
    for (size_t i = 0; i < knots.size(); ++i)
        if (knots[i] <= t0) first = i;
    knots[first] = t0;
    size_t last = knots.size() - 1;
    if (t1 < knots.back()) {
        size_t below = first;
        // The strict comparison keeps a t1 that falls on a boundary from adding an empty span.
        // With boundaries 0, 1, 2, 3, the range 0.5 to 1.5 gives 0.5, 1, 1.5, and the range 0.5 to
        // 1 gives 0.5, 1.
        for (size_t i = first; i < knots.size(); ++i)
            if (knots[i] < t1) below = i;
        last = std::min(below + 1, knots.size() - 1);
        knots[last] = t1;
    }
    return std::vector<double>(knots.begin() + static_cast<long>(first), knots.begin() + static_cast<long>(last) + 1);
}

std::optional<ON_2dPoint> none() { return std::nullopt; }

// Places a seam sample on the domain end on P's side.
void settle_seam_sample(const ON_Surface *surf, int code, const ON_2dPoint &P, ON_2dPoint &s) {
    // Bit 1 of code stands for the u seam and bit 2 for the v seam, so 3 settles both coordinates.
    // On a domain of 0 to 10, P.x = 2 puts the sample at 0 and P.x = 5, the middle, puts it at 10.
    for (int dir = 0; dir < 2; ++dir) {
        if (!(code & (dir + 1))) continue;
        const ON_Interval dom = surf->Domain(dir);
        const double pc = dir == 0 ? P.x : P.y;
        double &x = dir == 0 ? s.x : s.y;
        x = pc < dom.Mid() ? dom[0] : dom[1];
    }
}

// One walk of the side rule over points[i] for i from `from` stepping by `step` while in range;
// true when every seam sample met a P.
bool seam_walk(const ON_Surface *surf, ON_2dPointArray &points, int from, int step, std::optional<ON_2dPoint> &P) {
    // P is both input and result: it brings in a neighbour from before the walk and leaves with
    // the last sample that can decide a side, which lets a caller walk back from there.
    bool all = true;
    for (int i = from; i >= 0 && i < points.Count(); i += step) {
        ON_2dPoint &s = points[i];
        const int code = IsAtSeam(surf, s, kSeamTol);
        if (code > 0) {
            if (P) {
                settle_seam_sample(surf, code, *P, s);
                // The settled sample becomes the new P, so a run of seam samples stays on one
                // side.
                P = s;
            } else {
                // With no neighbour yet, the sample stays where it is; a walk from the other end
                // may settle it.
                all = false;
            }
        } else if (IsAtSingularity(surf, s, kSeamTol) >= 0) {
            // A path may leave a singular point at any parameter, so the side held before it says
            // nothing about the samples after it.
            P = none();
        } else {
            P = s;
        }
    }
    return all;
}

// The singular-side rule of one walk; true when every singular sample met a regular neighbour.
bool singular_walk(const ON_Surface *surf, ON_2dPointArray &points, int from, int step, std::optional<ON_2dPoint> P) {
    // P is a copy here, so the caller's value is not changed.
    const ON_Interval du = surf->Domain(0), dv = surf->Domain(1);
    bool all = true;
    for (int i = from; i >= 0 && i < points.Count(); i += step) {
        ON_2dPoint &s = points[i];
        const int side = IsAtSingularity(surf, s, kSeamTol);
        if (side < 0) {
            P = s;
            continue;
        }
        if (!P) {
            all = false;
            continue;
        }
        // The coordinate across the side is pinned to the domain end, and the one along it comes
        // from the neighbour: on side 0 with v starting at 0, a neighbour at (3, 0.5) gives (3,
        // 0).
        switch (side) {
        case 0: s.Set(P->x, dv[0]); break;
        case 1: s.Set(du[1], P->y); break;
        case 2: s.Set(P->x, dv[1]); break;
        default: s.Set(du[0], P->y); break;
        }
        // One regular neighbour settles one singular sample. A second one straight after it is
        // left for the walk from the other end.
        P = none();
    }
    return all;
}

bool any_singular_side(const ON_Surface *surf) {
    for (int side = 0; side < 4; ++side)
        if (surf->IsSingular(side)) return true;
    return false;
}

void swap_copy_into(const ON_Surface *surf, const ON_2dPoint &p, ON_2dPointArray &part) {
    // Mask 3 lets the swap act in both directions. The array's own sample stays as it was, since
    // the seam point is needed on both sides.
    ON_2dPoint c = p;
    SwapUVSeamPoint(surf, c, 3);
    part.Append(c);
}

// Turns a one-record loop that straddles the seam so that it starts and ends on it.
void shift_single_curve_loop_straddled_over_seam(const ON_Surface *surf, ON_2dPointArray &seg) {
    if (seg.Count() < 1) return;
    // Samples up to the crossing go to first and those after it to second, and the segment is
    // refilled with second ahead of first. On a closed u of 0 to 10, the loop 5, 8, 10, 2, 5
    // becomes 0, 2, 5, 5, 8, 10; the doubled 5 goes in the clean-up of check_pullback_data.
    ON_2dPointArray first, second;
    ON_2dPointArray *current = &first;
    first.Append(seg[0]);
    int ucode = 0, vcode = 0;
    for (int i = 1; i < seg.Count(); ++i) {
        if (ConsecutivePointsCrossClosedSeam(surf, seg[i - 1], seg[i], ucode, vcode, kSeamTol)) {
            if (surf->IsAtSeam(seg[i].x, seg[i].y) != 0) {
                // The new sample is on the seam: its copy on the far side closes the first part,
                // and the sample itself opens the second.
                swap_copy_into(surf, seg[i], *current);
                current = &second;
            } else if (surf->IsAtSeam(seg[i - 1].x, seg[i - 1].y) != 0) {
                // The previous sample is on the seam and already ends the first part, so the
                // switch comes before the append and its copy opens the second part.
                current = &second;
                swap_copy_into(surf, seg[i - 1], *current);
            } else {
                std::cerr << "shift_single_curve_loop_straddled_over_seam(): Error expecting to see seam in sample points"
                          << std::endl;
            }
        }
        current->Append(seg[i]);
    }
    // Without a crossing second is empty and the segment comes back in its old order.
    seg.Empty();
    for (int i = 0; i < second.Count(); ++i) seg.Append(second[i]);
    for (int i = 0; i < first.Count(); ++i) seg.Append(first[i]);
}

}  // namespace

// The record owns the segment list and the arrays in it; the curve and the surface are borrowed
// and left alone.
void pbc_data_free(pbc_data *data) {
    if (!data) return;
    if (data->segments) {
        for (ON_2dPointArray *seg : *data->segments) delete seg;
        delete data->segments;
    }
    delete data;
}

// The caller owns the result, which is an empty array, not null, when an input is missing.
ON_2dPointArray *pullback_span_samples(const pbc_data *data, double t0, double t1, double same_point_tol,
                                       double within_distance_tol) {
    auto *samples = new ON_2dPointArray();
    if (!data || !data->curve || !data->surf) return samples;
    const std::vector<double> knots = cut_span_vector(data->curve, t0, t1);
    const int degree = data->curve->Degree();
    // Intervals per span: a conic gets 6, a cubic 9 and a polyline 18. A straight edge in space
    // can still follow a bent path in (u, v).
    const int n = degree >= 2 ? 3 * degree : 18;
    ON_2dPoint uv;
    // The start is sampled once here and each span adds only its inner samples and its end, so a
    // boundary shared by two spans is not repeated.
    if (project(data, t0, same_point_tol, within_distance_tol, uv)) samples->Append(uv);
    for (size_t s = 0; s + 1 < knots.size(); ++s) {
        const double a = knots[s], b = knots[s + 1];
        for (int i = 1; i < n; ++i)
            if (project(data, a + i * (b - a) / n, same_point_tol, within_distance_tol, uv)) samples->Append(uv);
        if (project(data, b, same_point_tol, within_distance_tol, uv)) samples->Append(uv);
    }
    return samples;
}

// Null when there is no surface or when the point at parameter 0 cannot be projected; without a
// curve the record has an empty segment list. The caller releases the record with pbc_data_free.
pbc_data *pullback_samples(const ON_Surface *surf, const ON_Curve *curve, double tolerance, double flatness,
                           double same_point_tol, double within_distance_tol) {
    if (!surf) return nullptr;
    auto *data = new pbc_data{tolerance, flatness, curve, surf, 0, new std::list<ON_2dPointArray *>()};
    if (!curve) return data;
    const ON_Interval dom = curve->Domain();
    const double t0 = dom[0], t1 = dom[1];
    // With no closed direction there is no seam to jump across, so one segment holds the whole
    // curve.
    if (!surf->IsClosed(0) && !surf->IsClosed(1)) {
        data->segments->push_back(pullback_span_samples(data, t0, t1, same_point_tol, within_distance_tol));
        return data;
    }
    // A domain with 0 strictly inside is cut there if that point lies on the seam, and the point
    // then ends one segment and starts the next. This branch does not look for other crossings.
    if (t0 < 0.0 && 0.0 < t1) {
        ON_2dPoint uv;
        if (!project(data, 0.0, same_point_tol, within_distance_tol, uv)) {
            std::cerr << "pullback_samples:Error: cannot evaluate curve at parameter 0.0" << std::endl;
            pbc_data_free(data);
            return nullptr;
        }
        if (IsAtSeam(surf, uv, kSeamTol) > 0) {
            data->segments->push_back(pullback_span_samples(data, t0, 0.0, same_point_tol, within_distance_tol));
            data->segments->push_back(pullback_span_samples(data, 0.0, t1, same_point_tol, within_distance_tol));
        } else {
            data->segments->push_back(pullback_span_samples(data, t0, t1, same_point_tol, within_distance_tol));
        }
        return data;
    }
    if (curve->SpanCount() >= INT_MAX) {
        zu_log("Error - more than INT_MAX - 1 knots in curve\n");
        return data;
    }
    const std::vector<double> knots = cut_span_vector(curve, t0, t1);
    // Finer than pullback_span_samples: 54 steps for each span of a cubic, against 9 there. Jumps
    // are judged between neighbouring samples, so these have to lie close together.
    const int steps = 18 * std::max(curve->Degree(), 1);
    std::vector<double> params;
    for (size_t s = 0; s + 1 < knots.size(); ++s) {
        for (int i = 0; i < steps; ++i) params.push_back(knots[s] + i * (knots[s + 1] - knots[s]) / steps);
        // The end of a span is the start of the next, so only the last span adds its end.
        if (s + 2 == knots.size()) params.push_back(knots[s + 1]);
    }
    auto *segment = new ON_2dPointArray();
    ON_2dPoint prev;
    double prev_t = t0;
    bool have_prev = false;
    for (const double t : params) {
        ON_2dPoint p;
        if (!project(data, t, same_point_tol, within_distance_tol, p)) continue;
        // Snapped before the comparison because the member IsAtSeam calls below work without
        // kSeamTol.
        if (IsAtSeam(surf, p, kSeamTol) > 0) ForceToClosestSeam(surf, p, kSeamTol);
        int ucode = 0, vcode = 0;
        if (have_prev && ConsecutivePointsCrossClosedSeam(surf, prev, p, ucode, vcode, kSeamTol)) {
            // The codes are 0 off the seams, 1 on the u seam, 2 on the v seam and 3 on both.
            const int s = surf->IsAtSeam(p.x, p.y), r = surf->IsAtSeam(prev.x, prev.y);
            // The jump falls between two samples off the seam. On a closed curve the crossing is
            // located between their parameters: one side of it ends the current segment and the
            // other starts a new one. An open curve is not cut here.
            if (s == 0 && r == 0) {
                if (curve->IsClosed()) {
                    double seam_t = 0.0;
                    ON_2dPoint from, to;
                    if (Find3DCurveSeamCrossing(*data, prev_t, t, 0.0, seam_t, from, to, 1e-6, same_point_tol,
                                                within_distance_tol)) {
                        segment->Append(from);
                        data->segments->push_back(segment);
                        segment = new ON_2dPointArray();
                        segment->Append(to);
                        prev = to;
                    } else {
                        std::cout << "Can not find seam crossing...." << std::endl;
                    }
                }
            } else if (s == 0) {
                // A segment's first sample had no neighbour to choose its side by, so it is moved
                // now: a first sample at u = 10 followed by 0.5 on a domain of 0 to 10 goes to 0.
                // With more samples in the segment, the previous one has already been compared
                // with its own predecessor and stays.
                if (segment->Count() == 1) {
                    SwapUVSeamPoint(surf, (*segment)[0], 3);
                    prev = (*segment)[0];
                }
            } else if (r != 0 && segment->Count() == 1) {
                SwapUVSeamPoint(surf, (*segment)[0], s);
                prev = (*segment)[0];
            } else if (s == 3) {
                // The sample is at a corner of both seams while the previous one is on a single
                // seam. It first takes that seam's coordinate from the previous sample, and the
                // other coordinate is swapped only if a jump remains.
                if (r == 2) {
                    p.y = prev.y;
                    if (ConsecutivePointsCrossClosedSeam(surf, prev, p, ucode, vcode, kSeamTol))
                        SwapUVSeamPoint(surf, p, 1);
                } else if (r == 1) {
                    p.x = prev.x;
                    if (ConsecutivePointsCrossClosedSeam(surf, prev, p, ucode, vcode, kSeamTol))
                        SwapUVSeamPoint(surf, p, 2);
                }
            } else {
                SwapUVSeamPoint(surf, p, s);
            }
        }
        segment->Append(p);
        prev = p;
        prev_t = t;
        have_prev = true;
    }
    // The segment is added even when no sample could be projected; check_pullback_data drops empty
    // ones.
    data->segments->push_back(segment);
    // Cut into A and B, a closed curve becomes B without its last sample, then A, so that the loop
    // starts and ends at the seam. B's last sample is the curve's end, the same point in space as
    // A's first.
    if (data->segments->size() > 1 && curve->IsClosed()) {
        auto *joined = new ON_2dPointArray();
        const std::vector<ON_2dPointArray *> segs(data->segments->begin(), data->segments->end());
        for (size_t k = segs.size(); k-- > 0;) {
            const int count = k == 0 ? segs[k]->Count() : segs[k]->Count() - 1;
            for (int i = 0; i < count; ++i) joined->Append((*segs[k])[i]);
            delete segs[k];
        }
        data->segments->clear();
        data->segments->push_back(joined);
    }
    return data;
}

// With no start, seam samples at the front stay as they are until a regular sample has been met.
// The start is copied, so it may point into another segment.
void resolve_seam_points(const ON_Surface *surf, ON_2dPointArray &points, const ON_2dPoint *start) {
    if (!surf) return;
    std::optional<ON_2dPoint> P;
    if (start) P = *start;
    seam_walk(surf, points, 0, 1, P);
}

// The forward walk finds the last sample that can decide a side, and the backward walk starts from
// it and has the last word. A seam sample between u = 9 and u = 1 on a domain of 0 to 10 goes
// first to 10, then to 0. True means that the backward walk settled every seam sample.
bool resolve_seam_points_both_ways(const ON_Surface *surf, ON_2dPointArray &points) {
    if (!surf) return false;
    std::optional<ON_2dPoint> P;
    seam_walk(surf, points, 0, 1, P);
    // Nothing to walk back from: the segment is empty, ends on a singular side, or ends in seam
    // samples that no regular sample leads up to.
    if (!P) return false;
    if (points.Count() < 2) return true;
    return seam_walk(surf, points, points.Count() - 2, -1, P);
}

// Works on the records in place, in list order, with the first record's surface for most steps.
// Records left without samples are freed and taken off the list, so pointers the caller kept to
// them are dead afterwards, and the list can come back empty with true.
bool check_pullback_data(std::list<pbc_data *> &pbcs) {
    if (pbcs.empty() || !pbcs.front() || !pbcs.front()->surf) return false;
    const ON_Surface *S = pbcs.front()->surf;

    // Samples on a singular side take their neighbour's parameter along that side.
    if (any_singular_side(S)) {
        for (int pass = 0; pass < 2; ++pass) {
            bool unresolved = false;
            for (pbc_data *data : pbcs) {
                if (!data || !data->segments) continue;
                for (ON_2dPointArray *seg : *data->segments) {
                    // The backward walk is needed only for what the forward one leaves, such as a
                    // segment that starts at a pole.
                    if (singular_walk(S, *seg, 0, 1, none())) continue;
                    if (seg->Count() >= 2) {
                        const ON_2dPoint &last = (*seg)[seg->Count() - 1];
                        std::optional<ON_2dPoint> P;
                        if (IsAtSingularity(S, last, kSeamTol) < 0) P = last;
                        if (!singular_walk(S, *seg, seg->Count() - 2, -1, P)) unresolved = true;
                    } else {
                        // A single singular sample has no neighbour in its segment to take a
                        // parameter from.
                        unresolved = true;
                    }
                }
            }
            if (!unresolved) break;
        }
    }

    const bool closed_u = S->IsClosed(0), closed_v = S->IsClosed(1);
    if (closed_u || closed_v) {
        // Runs along a seam keep the side of the first sample of the run.
        bool have_latest = false, latest_u = false, latest_v = false;
        ON_2dPoint latest;
        for (pbc_data *data : pbcs) {
            if (!data || !data->segments || !data->surf) continue;
            const ON_Surface *surf = data->surf;
            for (ON_2dPointArray *seg : *data->segments)
                for (int i = 0; i < seg->Count(); ++i) {
                    ON_2dPoint &s = (*seg)[i];
                    // Only the seam tests use the unwrapped copy; s changes only where it takes
                    // over a coordinate from latest.
                    const ON_2dPoint a = UnwrapUVPoint(surf, s, 0.0);
                    const bool on_u = IsAtSeam(surf, 0, a.x, a.y, kSeamTol) != 0;
                    const bool on_v = IsAtSeam(surf, 1, a.x, a.y, kSeamTol) != 0;
                    if (!on_u && !on_v) continue;
                    if (have_latest) {
                        // latest is stored only for seam samples, so at least one of its flags is
                        // set and "not u only" means that it lay on the v seam. Each coordinate is
                        // copied only when both samples lie on that seam.
                        const bool u_only = latest_u && !latest_v;
                        if (on_u && latest_u) s.x = latest.x;
                        if (on_v && !u_only) s.y = latest.y;
                    }
                    have_latest = true;
                    latest = s;
                    latest_u = on_u;
                    latest_v = on_v;
                }
        }

        // A seam edge used twice in a row: the second use lies one period on.
        for (auto it = pbcs.begin(); it != pbcs.end(); ++it) {
            auto next = std::next(it);
            if (next == pbcs.end() || !*it || !*next || !(*it)->curve || (*it)->curve != (*next)->curve) continue;
            std::cerr << "Consecutive seam usage" << std::endl;
            // Sharing a curve does not tell which of two closed directions to shift in, so the
            // samples stay.
            if (closed_u && closed_v) {
                std::cerr << "both directions" << std::endl;
                continue;
            }
            const int dir = closed_u ? 0 : 1;
            const double L = S->Domain(dir).Length();
            if ((*next)->segments)
                for (ON_2dPointArray *seg : *(*next)->segments)
                    for (int i = 0; i < seg->Count(); ++i) (dir == 0 ? (*seg)[i].x : (*seg)[i].y) += L;
        }

        if (pbcs.size() == 1) {
            pbc_data *data = pbcs.front();
            if (!data || !data->surf) {
                std::cerr << "Error: Can not resolve seam ambiguities." << std::endl;
                return false;
            }
            if (data->curve && data->curve->IsClosed() && data->segments) {
                // A closed curve whose path jumps the seam once goes round the closed direction
                // and cannot close in (u, v), so it is turned to start at the seam. Two jumps mean
                // that it went over and came back.
                int crossings = 0, ucode = 0, vcode = 0;
                std::optional<ON_2dPoint> prev;
                for (ON_2dPointArray *seg : *data->segments)
                    for (int i = 0; i < seg->Count(); ++i) {
                        const ON_2dPoint &s = (*seg)[i];
                        // Seam samples may still be on either side, so only regular ones are
                        // compared: 9, 10, 1 counts as one jump, from 9 to 1.
                        if (IsAtSeam(S, s, kSeamTol) > 0) continue;
                        if (prev && ConsecutivePointsCrossClosedSeam(S, *prev, s, ucode, vcode, kSeamTol)) ++crossings;
                        prev = s;
                    }
                if (crossings == 1)
                    for (ON_2dPointArray *seg : *data->segments) shift_single_curve_loop_straddled_over_seam(S, *seg);
            }
        }

        // Seam samples take the side of their neighbours, starting from a segment that settles.
        std::vector<ON_2dPointArray *> segs;
        // One list of all segments in loop order, across the records, which still own the arrays.
        for (pbc_data *data : pbcs)
            if (data && data->segments) segs.insert(segs.end(), data->segments->begin(), data->segments->end());
        // The list's size stands for "none settled", and the side rule between segments is then
        // skipped.
        size_t settled = segs.size();
        for (size_t k = 0; k < segs.size(); ++k)
            if (resolve_seam_points_both_ways(S, *segs[k])) {
                settled = k;
                break;
            }
        if (settled < segs.size()) {
            // Backwards from the settled segment, each one takes its side from the first sample of
            // the segment after it, which this loop has already visited.
            for (size_t k = settled; k-- > 0;) {
                ON_2dPointArray &seg = *segs[k];
                const ON_2dPointArray &after = *segs[k + 1];
                if (after.Count() < 1 || seg.Count() < 1) continue;
                std::optional<ON_2dPoint> P = after[0];
                seam_walk(S, seg, seg.Count() - 1, -1, P);
            }
            for (size_t k = settled + 1; k < segs.size(); ++k) {
                // A segment that settles by itself needs no help; otherwise it continues from the
                // last sample of the segment before it.
                if (resolve_seam_points_both_ways(S, *segs[k])) continue;
                const ON_2dPointArray &before = *segs[k - 1];
                if (before.Count() >= 2)
                    resolve_seam_points(S, *segs[k], &before[before.Count() - 1]);
                else
                    resolve_seam_points(S, *segs[k], nullptr);
            }
        }

        // Continuity: each sample within half a period of the one before it.
        std::optional<ON_2dPoint> prev;
        // The chain runs on across segments and records, with the very first sample as the fixed
        // reference. It has to follow the side rules, which place samples on the domain ends and
        // would undo these shifts.
        for (ON_2dPointArray *seg : segs)
            for (int i = 0; i < seg->Count(); ++i) {
                ON_2dPoint &s = (*seg)[i];
                if (prev)
                    for (int dir = 0; dir < 2; ++dir) {
                        if (!S->IsClosed(dir)) continue;
                        const double L = S->Domain(dir).Length();
                        // A period of zero would divide by zero below.
                        if (!(L > 0.0)) continue;
                        double &x = dir == 0 ? s.x : s.y;
                        const double ref = dir == 0 ? prev->x : prev->y;
                        // Adds whole periods, so a sample may end up outside the domain: with L =
                        // 10, 0.5 after 9.5 gives round(0.9) = 1 and becomes 10.5.
                        x += L * std::round((ref - x) / L);
                    }
                prev = s;
            }
    }

    // Clean-up: no duplicate neighbours, no empty segments, no empty records.
    for (auto it = pbcs.begin(); it != pbcs.end();) {
        pbc_data *data = *it;
        if (data && data->segments) {
            for (auto sit = data->segments->begin(); sit != data->segments->end();) {
                ON_2dPointArray *seg = *sit;
                // Each sample is compared with the last one kept, not the last one seen, so tiny
                // steps that add up to 1e-9 still leave a sample.
                ON_2dPointArray kept;
                for (int i = 0; i < seg->Count(); ++i)
                    if (kept.Count() == 0 || (*seg)[i].DistanceTo(kept[kept.Count() - 1]) >= 1e-9) kept.Append((*seg)[i]);
                *seg = kept;
                if (seg->Count() == 0) {
                    delete seg;
                    sit = data->segments->erase(sit);
                } else {
                    ++sit;
                }
            }
        }
        // Null records go too, as pbc_data_free accepts null. This test comes after the segment
        // loop because that loop may have emptied the list.
        if (!data || !data->segments || data->segments->empty()) {
            pbc_data_free(data);
            it = pbcs.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}
