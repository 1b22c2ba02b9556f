// Surface area, volume and centroid of a pipe in closed form over its prepared segments:
// hollow frustums for the straight segments, hollow torus sections for the bends.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include <vector>

#include "pipe_private.h"

using pipe_prim::bend_pipe;
using pipe_prim::lin_pipe;

namespace {

// One segment as the measures see it.
struct Piece {
    // Tells which pointer below is set: bnd for a bend, lin for a straight segment. The other
    // stays null from the `Piece p{}` in pieces().
    bool bend;
    // Both pointers borrow from the caller's segment list and dangle once free_segments has run on
    // it.
    const lin_pipe *lin;
    const bend_pipe *bnd;
    double o_start, i_start, o_end, i_end;  // radii where the piece begins and ends
    point_t start, end;
    vect_t dir_start, dir_end;  // end directions for the closed-pipe test
};

// The segments of `ip` read through a private list that is freed before returning.
std::vector<Piece> pieces(const rt_db_internal *ip, zu_list *head) {
    // Fills the caller's `head` and leaves it allocated, because the returned pieces point into
    // it. Each measure calls free_segments(&head) itself, after its last read through lin or bnd.
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    ZU_LIST_INIT(head);
    point_t min, max;
    pipe_prim::build_segments(head, pip, min, max);
    std::vector<Piece> out;
    for (const zu_list *l = head->forw; l != head; l = l->forw) {
        Piece p{};
        // lin_pipe and bend_pipe both start with the list link followed by pipe_is_bend, so the
        // flag can be read through this cast before the real type is known. Moving either member
        // in one struct breaks the test.
        const auto *lp = reinterpret_cast<const lin_pipe *>(l);
        if (lp->pipe_is_bend) {
            const auto *bp = reinterpret_cast<const bend_pipe *>(l);
            p.bend = true;
            p.bnd = bp;
            // A bend has one outer and one inner radius along its whole arc, so both ends get the
            // same values; a taper can occur only in a straight segment.
            p.o_start = p.o_end = bp->bend_or;
            p.i_start = p.i_end = bp->bend_ir;
            VMOVE(p.start, bp->bend_start);
            VMOVE(p.end, bp->bend_end);
            VMOVE(p.dir_start, bp->bend_startNorm);
            VMOVE(p.dir_end, bp->bend_endNorm);
        } else {
            p.lin = lp;
            p.o_start = lp->pipe_robase;
            p.o_end = lp->pipe_rotop;
            p.i_start = lp->pipe_ribase;
            p.i_end = lp->pipe_ritop;
            VMOVE(p.start, lp->pipe_V);
            VJOIN1(p.end, lp->pipe_V, lp->pipe_len, lp->pipe_H);
            VMOVE(p.dir_start, lp->pipe_H);
            VMOVE(p.dir_end, lp->pipe_H);
        }
        out.push_back(p);
    }
    return out;
}

// A bend is its ring-shaped cross-section swept along the centre line of length bend_radius *
// bend_angle: radii 2 and 1, bend radius 10 and a quarter turn give 3 pi * 15.708, about 148. A
// straight segment is the outer frustum less the inner one: length 3 and outer radii 1 and 2
// without a bore give pi * (1 + 2 + 4), about 22.
double piece_volume(const Piece &p) {
    if (p.bend) {
        const bend_pipe *b = p.bnd;
        return M_PI * (b->bend_or * b->bend_or - b->bend_ir * b->bend_ir) * b->bend_radius *
               b->bend_angle;
    }
    const lin_pipe *l = p.lin;
    const double o0 = l->pipe_robase, o1 = l->pipe_rotop, i0 = l->pipe_ribase, i1 = l->pipe_ritop;
    return M_PI * l->pipe_len / 3.0 * (o0 * o0 + o0 * o1 + o1 * o1 - i0 * i0 - i0 * i1 - i1 * i1);
}

// pi (a^2 - b^2), 0 when the radii differ by less than 1e-8.
double ring(double a, double b) { return fabs(a - b) < 1e-8 ? 0.0 : M_PI * fabs(a * a - b * b); }

// The faces exposed where cross-section B (earlier) meets cross-section A (later).
double joint_area(double ib, double ob, double ia, double oa) {
    // Bits 1 and 2 say that A's inner and outer radius lie within B's ring; bits 4 and 8 say that
    // B's inner and outer radius lie strictly inside A's. Overlapping rings leave bare just the
    // strips between the two outer and the two inner radii. With B from 0 to 2 and A from 0 to 3
    // the code is 1 + 8 = 9, and the exposed area is ring(3, 2) = 5 pi.
    int code = 0;
    if (ib <= ia && ia <= ob) code |= 1;
    if (ib <= oa && oa <= ob) code |= 2;
    if (ia < ib && ib < oa) code |= 4;
    if (ia < ob && ob < oa) code |= 8;
    switch (code) {
        case 3:
        case 6:
        case 9:
        case 12:
            return ring(oa, ob) + ring(ia, ib);
        case 0:
            // Rings without overlap cover nothing of each other, so both faces count in full.
            return ring(oa, ia) + ring(ob, ib);
        default:
            // Rings that merely touch end up here, such as ia == ob with code 1. The message is
            // logged and both faces count in full, as for separate rings.
            zu_log("rt_pipe_surf_area: Unexpected cross-section overlap code: (%d)\n", code);
            return ring(oa, ia) + ring(ob, ib);
    }
}

}  // namespace

extern "C" {

void rt_pipe_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    zu_list head;
    const std::vector<Piece> ps = pieces(ip, &head);
    double v = 0.0;
    for (const Piece &p : ps) v += piece_volume(p);
    pipe_prim::free_segments(&head);
    *vol = v;
}

// Decision: a pipe without segments or of volume 0 has its centroid at the origin.
void rt_pipe_centroid(point_t *cent, const struct rt_db_internal *ip) {
    zu_list head;
    const std::vector<Piece> ps = pieces(ip, &head);
    double total = 0.0;
    point_t sum = {0, 0, 0};
    for (const Piece &p : ps) {
        const double v = piece_volume(p);
        total += v;
        if (p.bend) {
            const bend_pipe *b = p.bnd;
            // Direction from the bend centre through the middle of the chord between its two ends,
            // which halves the bend angle.
            vect_t u;
            VADD2(u, b->bend_start, b->bend_end);
            VSCALE(u, u, 0.5);
            VSUB2(u, u, b->bend_V);
            pipe_prim::unit(u);
            point_t c;
            VJOIN1(c, b->bend_V, b->bend_radius * cos(b->bend_angle / 4.0), u);
            VJOIN1(sum, sum, v, c);
        } else {
            const lin_pipe *l = p.lin;
            const double o0 = l->pipe_robase, o1 = l->pipe_rotop;
            const double i0 = l->pipe_ribase, i1 = l->pipe_ritop;
            // First moment of the frustum about its base, measured along pipe_H: the integral of x
            // * pi * r(x)^2, outer less inner. A solid cylinder of radius 1 and length 2 gives 2
            // pi; its volume is also 2 pi, so its centroid lies 1 from the base.
            const double mom = M_PI * l->pipe_len * l->pipe_len / 12.0 *
                               ((o0 * o0 + 2 * o0 * o1 + 3 * o1 * o1) -
                                (i0 * i0 + 2 * i0 * i1 + 3 * i1 * i1));
            // The volume weights the base point and the moment adds the offset along the axis, so
            // dividing by the total volume at the end yields the centroid.
            VJOIN1(sum, sum, v, l->pipe_V);
            VJOIN1(sum, sum, mom, l->pipe_H);
        }
    }
    pipe_prim::free_segments(&head);
    if (ps.empty() || total == 0.0) {
        VSETALL(*cent, 0.0);
        return;
    }
    VSCALE(*cent, sum, 1.0 / total);
}

void rt_pipe_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    zu_list head;
    const std::vector<Piece> ps = pieces(ip, &head);
    double a = 0.0;
    for (const Piece &p : ps) {
        if (p.bend) {
            const bend_pipe *b = p.bnd;
            // Outer and inner wall together: each circumference times the centre line length
            // bend_radius * bend_angle.
            a += 2.0 * M_PI * b->bend_radius * b->bend_angle * (b->bend_or + b->bend_ir);
        } else {
            const lin_pipe *l = p.lin;
            const double len = l->pipe_len;
            // The side of a frustum is pi (r0 + r1) times its slant length, here the root of the
            // squared length plus the squared radius difference: length 3 and difference 4 give a
            // slant of 5.
            a += M_PI * (l->pipe_robase + l->pipe_rotop) * sqrt(len * len + l->pipe_rodiff_sq);
            a += M_PI * (l->pipe_ribase + l->pipe_ritop) * sqrt(len * len + l->pipe_ridiff_sq);
        }
    }
    if (!ps.empty()) {
        const Piece &f = ps.front(), &l = ps.back();
        // Closed means that the last end meets the first start within 1e-8 on each axis and that
        // the two directions are parallel, in either sense because of the inner fabs.
        const bool closed = fabs(l.end[X] - f.start[X]) < 1e-8 &&
                            fabs(l.end[Y] - f.start[Y]) < 1e-8 &&
                            fabs(l.end[Z] - f.start[Z]) < 1e-8 &&
                            fabs(fabs(VDOT(l.dir_end, f.dir_start)) - 1.0) < 0.001;
        for (size_t k = 1; k < ps.size(); k++)
            a += joint_area(ps[k - 1].i_end, ps[k - 1].o_end, ps[k].i_start, ps[k].o_start);
        // A closed pipe has no end faces, so its last and first pieces are treated as one more
        // joint; an open pipe adds the ring at each end instead.
        if (closed) {
            a += joint_area(l.i_end, l.o_end, f.i_start, f.o_start);
        } else {
            a += ring(f.o_start, f.i_start);
            a += ring(l.o_end, l.i_end);
        }
    }
    pipe_prim::free_segments(&head);
    *area = a;
}

}  // extern "C"
