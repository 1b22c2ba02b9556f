// pscale: scales a length or vector parameter of a primitive, to a given size or (with -r) by a
// factor. Constraint refusals keep the object's values and still succeed.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/vls.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "edit_private.h"
#include "pcmd_private.h"

namespace {

// The factor and mode of one run.
struct Scale {
    // The wanted size when relative is false, else a multiplier. For an old length of 4 and sf 3,
    // the result is 3 or 12.
    fastf_t sf;
    bool relative;
    // The new value of a scalar parameter.
    fastf_t of(fastf_t old) const { return relative ? old * sf : sf; }
    // The factor applied to a vector v; 1 for a zero vector, which has no direction to keep.
    fastf_t factor(const fastf_t *v) const {
        if (relative) return sf;
        // For a wanted length of 10 and a vector of length 5 the factor is 2.
        const fastf_t m = MAGNITUDE(v);
        return m > 0 ? sf / m : 1.0;
    }
    // Scales v in place; the factor used.
    fastf_t vec(fastf_t *v) const {
        // pcmd_run has already refused values not above 1e-39, so the factor does not turn a
        // vector over.
        const fastf_t f = factor(v);
        VSCALE(v, v, f);
        return f;
    }
};

// Gives v the length of `to`, keeping its direction.
void match_length(fastf_t *v, const fastf_t *to) {
    // The reference vector must already have its final length when this is called. A zero v stays
    // zero, as it has no direction to stretch, and the test also prevents a division by zero.
    const fastf_t m = MAGNITUDE(v);
    if (m > 0) VSCALE(v, v, MAGNITUDE(to) / m);
}

// Small lengths of tori and elliptical tori are raised to this instead of being set to zero.
fastf_t floor_length(fastf_t v) {
    // The threshold lies below the replacement: 1e-40 becomes 4e-39, while 2e-39 passes unchanged.
    return v < 1e-39 ? 4e-39 : v;
}

char lower_first(const char *attribute) {
    // The cast to unsigned char matters because tolower is undefined for negative char values. An
    // empty attribute gives '\0', which matches no letter in the callers and is reported as bad.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(attribute[0])));
}

// The point index written after the attribute's letter; 0 when none can be read.
int point_index(const char *attribute) {
    int k = 0;
    // "f2" gives 2, while "f" and "fx" give 0. The test for an empty string comes first so that
    // attribute + 1 stays inside the string.
    if (attribute[0] == '\0' || std::sscanf(attribute + 1, "%d", &k) != 1) k = 0;
    return k;
}

// Returns 1 so that a caller can pass the refusal straight on, and pcmd_run then skips the write.
int bad(struct ged *gedp, const char *type, const char *attribute) {
    zu_vls_printf(gedp->ged_result, "bad %s attribute - %s", type, attribute);
    return 1;
}

int scale_tor(struct ged *gedp, rt_tor_internal *tor, const char *attribute, const Scale &s) {
    switch (lower_first(attribute)) {
        case 'a': {
            const fastf_t r = floor_length(s.of(tor->r_a));
            // r_a may not fall below r_h. With r_h at 2, a request for 1 leaves r_a alone and
            // still returns 0; a request for exactly 2 is accepted.
            if (tor->r_h <= r) tor->r_a = r;
            return 0;
        }
        case 'h': {
            const fastf_t r = floor_length(s.of(tor->r_h));
            // The same rule from the other side: r_h may grow up to r_a and no further.
            if (r <= tor->r_a) tor->r_h = r;
            return 0;
        }
        default:
            return bad(gedp, "tor", attribute);
    }
}

// The cross-section interpolation of "hcd" and "hvab": the far pair (p, q) moves towards the
// near pair (toward_p, toward_q) by 1 - f; false when a new vector turns over or vanishes.
bool interpolate(fastf_t *p, fastf_t *q, const fastf_t *toward_p, const fastf_t *toward_q,
                 fastf_t f) {
    // New vectors are built aside as p + (1 - f)(toward_p - p), which continues the straight sides
    // to the new height. With a near radius of 2 and a far radius of 1, f = 1.5 gives 0.5, f = 1
    // changes nothing, and f = 2 gives 0 and is refused.
    vect_t np, nq, d;
    VSUB2(d, toward_p, p);
    VJOIN1(np, p, 1.0 - f, d);
    VSUB2(d, toward_q, q);
    VJOIN1(nq, q, 1.0 - f, d);
    // A negative dot product means the vector has passed through zero and points backwards. Both
    // pairs are tested before either is stored, so a refusal leaves p and q untouched.
    if (VDOT(p, np) < 0 || VDOT(q, nq) < 0 || MAGNITUDE(np) < 1e-77 || MAGNITUDE(nq) < 1e-77)
        return false;
    VMOVE(p, np);
    VMOVE(q, nq);
    return true;
}

// Scales H; with keep_top V moves so that V + H stays where it was.
void scale_height(fastf_t *V, fastf_t *H, const Scale &s, bool keep_top) {
    // The old H is kept because the shift of V is the difference between old and new. With V at 0
    // and H of 10 scaled to 4, V moves to 6 and the top stays at 10.
    vect_t old;
    VMOVE(old, H);
    s.vec(H);
    if (keep_top) {
        VADD2(V, V, old);
        VSUB2(V, V, H);
    }
}

int scale_tgc(struct ged *gedp, rt_tgc_internal *tgc, const char *attribute, const Scale &s) {
    // Whole names are tested before the prefix tests further down. "abc" matches nothing and is
    // refused, while any name that starts with b or d scales B or D.
    const std::string a = pcmd_lower(attribute);
    if (a == "a") {
        s.vec(tgc->A);
    } else if (a == "ab") {
        s.vec(tgc->A);
        // A must be scaled first, since B takes its length from the new A. B ends as long as A
        // even if the two differed before.
        match_length(tgc->B, tgc->A);
    } else if (a == "abcd") {
        s.vec(tgc->A);
        match_length(tgc->B, tgc->A);
        match_length(tgc->C, tgc->A);
        match_length(tgc->D, tgc->A);
    } else if (a == "c") {
        s.vec(tgc->C);
    } else if (a == "h" || a == "hv") {
        scale_height(tgc->V, tgc->H, s, a == "hv");
    } else if (a == "hcd") {
        // The factor is taken from H before H is scaled, so the cross-section and the height use
        // the same one. If the interpolation is refused, H stays too and the command still
        // succeeds.
        if (interpolate(tgc->C, tgc->D, tgc->A, tgc->B, s.factor(tgc->H)))
            scale_height(tgc->V, tgc->H, s, false);
    } else if (a == "hvab") {
        // Here the top stays put: A and B are moved along the sides towards or away from C and D,
        // and V shifts with the new height.
        if (interpolate(tgc->A, tgc->B, tgc->C, tgc->D, s.factor(tgc->H)))
            scale_height(tgc->V, tgc->H, s, true);
    } else if (a[0] == 'b') {
        s.vec(tgc->B);
    } else if (a.compare(0, 2, "cd") == 0) {
        // This prefix test comes after the exact "c", which scales C alone. D then takes the new
        // length of C.
        s.vec(tgc->C);
        match_length(tgc->D, tgc->C);
    } else if (a[0] == 'd') {
        s.vec(tgc->D);
    } else {
        return bad(gedp, "tgc", attribute);
    }
    return 0;
}

// ell, sph and superell share their axes A, B and C.
int scale_axes(struct ged *gedp, const char *type, fastf_t *A, fastf_t *B, fastf_t *C,
               const char *attribute, const Scale &s) {
    // "a" and "abc" must match in full, so "ab" is refused; for B and C the first letter is
    // enough.
    const std::string a = pcmd_lower(attribute);
    if (a == "a") {
        s.vec(A);
    } else if (a == "abc") {
        // All three axes end with the length of the new A. Lengths 2, 3 and 5 with a relative
        // factor of 2 all become 4, not 4, 6 and 10.
        s.vec(A);
        match_length(B, A);
        match_length(C, A);
    } else if (a[0] == 'b') {
        s.vec(B);
    } else if (a[0] == 'c') {
        s.vec(C);
    } else {
        return bad(gedp, type, attribute);
    }
    return 0;
}

int scale_part(struct ged *gedp, rt_part_internal *part, const char *attribute, const Scale &s) {
    // Case is significant here, because 'h' is the radius part_hrad and 'H' is the vector part_H.
    // Folding the letter would make one of them unreachable.
    switch (attribute[0]) {
        case 'v':
            part->part_vrad = s.of(part->part_vrad);
            return 0;
        case 'h':
            part->part_hrad = s.of(part->part_hrad);
            return 0;
        case 'H':
            s.vec(part->part_H);
            return 0;
        default:
            return bad(gedp, "part", attribute);
    }
}

int scale_rpc(struct ged *gedp, rt_rpc_internal *rpc, const char *attribute, const Scale &s) {
    // Vectors go through vec, which keeps their direction, and the scalar r through of. No limit
    // ties the three together, so each request is stored as computed.
    switch (lower_first(attribute)) {
        case 'b':
            s.vec(rpc->B);
            return 0;
        case 'h':
            s.vec(rpc->H);
            return 0;
        case 'r':
            rpc->r = s.of(rpc->r);
            return 0;
        default:
            return bad(gedp, "rpc", attribute);
    }
}

int scale_rhc(struct ged *gedp, rt_rhc_internal *rhc, const char *attribute, const Scale &s) {
    // The same pattern as for the rpc, with the further scalar c.
    switch (lower_first(attribute)) {
        case 'b':
            s.vec(rhc->B);
            return 0;
        case 'c':
            rhc->c = s.of(rhc->c);
            return 0;
        case 'h':
            s.vec(rhc->H);
            return 0;
        case 'r':
            rhc->r = s.of(rhc->r);
            return 0;
        default:
            return bad(gedp, "rhc", attribute);
    }
}

// epa and ehy: r_1 never below r_2; ehy also has c.
int scale_hyperbolic(struct ged *gedp, const char *type, fastf_t *H, fastf_t *r1, fastf_t *r2,
                     fastf_t *c, const char *attribute, const Scale &s) {
    switch (lower_first(attribute)) {
        case 'a': {
            const fastf_t r = s.of(*r1);
            // With r_1 at 5 and r_2 at 3, a request for r_1 = 2 is dropped, as is one for r_2 = 6.
            // Both return 0, so the record is written back unchanged.
            if (r >= *r2) *r1 = r;
            return 0;
        }
        case 'b': {
            const fastf_t r = s.of(*r2);
            if (*r1 >= r) *r2 = r;
            return 0;
        }
        case 'h':
            s.vec(H);
            return 0;
        case 'c':
            // A caller whose record has no such field passes null, and the letter then falls
            // through to the bad attribute message.
            if (c) {
                *c = s.of(*c);
                return 0;
            }
            [[fallthrough]];
        default:
            return bad(gedp, type, attribute);
    }
}

int scale_eto(struct ged *gedp, rt_eto_internal *eto, const char *attribute, const Scale &s) {
    // The normal is copied before it is made unit length, so the stored N keeps its own length.
    vect_t n;
    VMOVE(n, eto->N);
    VUNITIZE(n);
    // The length of the part of v perpendicular to the unit normal.
    auto perp = [&n](const fastf_t *v) {
        vect_t p;
        VJOIN1(p, v, -VDOT(v, n), n);
        return MAGNITUDE(p);
    };
    const fastf_t cmag = MAGNITUDE(eto->C);
    switch (lower_first(attribute)) {
        case 'c': {
            vect_t c;
            VSCALE(c, eto->C, s.factor(eto->C));
            // The scaled C is tried aside first. It must be at least as long as r_d, and its part
            // across the normal may not exceed r. The limit in case 'd' depends on the direction
            // of C but not on its length, so scaling C cannot break it.
            if (eto->r_d <= MAGNITUDE(c) && eto->r >= perp(c)) VMOVE(eto->C, c);
            return 0;
        }
        case 'd': {
            const fastf_t rd = floor_length(s.of(eto->r_d));
            // For N along Z and C = (3,0,4), cmag is 5 and the limit is r >= 0.8 * rd, so r = 3.5
            // allows r_d up to 4.375. Testing cmag first keeps a zero C out of the division.
            if (cmag > 0 && rd <= cmag && eto->r >= rd * VDOT(eto->C, n) / cmag) eto->r_d = rd;
            return 0;
        }
        case 'r': {
            const fastf_t r = floor_length(s.of(eto->r));
            // r has two lower bounds: the part of C across the normal, and the part of r_d along
            // it. With C = (3,0,4), N along Z and r_d = 5 they are 3 and 4, so 3.5 is refused.
            if (cmag > 0 && r >= perp(eto->C) && r >= VDOT(eto->C, n) * eto->r_d / cmag) eto->r = r;
            return 0;
        }
        default:
            return bad(gedp, "eto", attribute);
    }
}

int scale_extrude(struct ged *gedp, rt_extrude_internal *ext, const char *attribute,
                  const Scale &s) {
    if (lower_first(attribute) != 'h') return bad(gedp, "extrude", attribute);
    vect_t h;
    VSCALE(h, ext->H, s.factor(ext->H));
    // A height that is zero or too short is dropped and the old H kept, with a result of 0. A zero
    // H gets the factor 1, stays zero and ends here as well.
    if (MAGNITUDE(h) > 1e-39) VMOVE(ext->H, h);
    return 0;
}

int scale_hyp(struct ged *gedp, rt_hyp_internal *hyp, const char *attribute, const Scale &s) {
    const std::string a = pcmd_lower(attribute);
    // a, b and c are decided by the first letter; names starting with h leave the switch, because
    // "h" and "hv" differ in which end stays fixed.
    switch (a[0]) {
        case 'a':
            s.vec(hyp->A);
            return 0;
        case 'b':
            hyp->b = s.of(hyp->b);
            return 0;
        case 'c': {
            const fastf_t v = s.of(hyp->bnr);
            // bnr may reach 1 but not pass it; a larger result is dropped and the command still
            // succeeds.
            if (v <= 1) hyp->bnr = v;
            return 0;
        }
        default:
            break;
    }
    // "h" must match in full and keeps V, while anything starting with "hv" keeps the top. Other h
    // names, such as "hx", are refused.
    if (a == "h" || a.compare(0, 2, "hv") == 0) {
        scale_height(hyp->V, hyp->H, s, a != "h");
        return 0;
    }
    return bad(gedp, "hyp", attribute);
}

int scale_metaball(struct ged *gedp, rt_metaball_internal *mb, const char *attribute,
                   const Scale &s) {
    const char letter = lower_first(attribute);
    if (letter != 'f' && letter != 's') return bad(gedp, "metaball", attribute);
    // "f2" asks for index 2 and a bare "f" for index 0. If there is no such point the result is 1
    // and nothing is written back.
    wdb_metaball_pnt *p = rt_metaball_get_pt_i(mb, point_index(attribute));
    if (!p) return 1;
    // The reference lets one assignment serve both fields.
    fastf_t &v = letter == 'f' ? p->field_strength : p->blobbiness;
    v = s.of(v);
    return 0;
}

// Every point's bend radius ("B", "R").
void scale_all_bends(rt_pipe_internal *pipe, const Scale &s) {
    // All new radii are worked out and tested before any is stored. An absolute size gives every
    // point the same radius, while a relative one multiplies each point's own.
    std::vector<fastf_t> old, next;
    wdb_pipe_pnt *p;
    ZU_LIST_FOR(p, wdb_pipe_pnt, &pipe->points) {
        old.push_back(p->bend_radius);
        next.push_back(s.of(p->bend_radius));
        // od is a diameter, hence the half: with od = 4 a radius of 1.5 is refused. Returning here
        // leaves the whole pipe unchanged, as no point has been written yet.
        if (next.back() < 0.5 * p->od) {
            zu_log("Cannot make bend radius less than pipe outer radius\n");
            return;
        }
    }
    size_t i = 0;
    ZU_LIST_FOR(p, wdb_pipe_pnt, &pipe->points) p->bend_radius = next[i++];
    // rt_pipe_ck examines the list itself, so the new radii must already be in place. A nonzero
    // result puts the old ones back in the same order.
    if (rt_pipe_ck(&pipe->points) == 0) return;
    i = 0;
    ZU_LIST_FOR(p, wdb_pipe_pnt, &pipe->points) p->bend_radius = old[i++];
}

// Every point's inner ("I") or outer ("O") diameter, when every new value fits.
void scale_all_diameters(rt_pipe_internal *pipe, const Scale &s, bool inner) {
    wdb_pipe_pnt *p;
    ZU_LIST_FOR(p, wdb_pipe_pnt, &pipe->points) {
        const fastf_t v = s.of(inner ? p->id : p->od);
        // A diameter may be at most twice the bend radius, and the inner one may not exceed the
        // outer. One point that does not fit cancels the change for the whole pipe, without a
        // message.
        if (v > 2 * p->bend_radius || (inner ? v > p->od : v < p->id)) return;
    }
    ZU_LIST_FOR(p, wdb_pipe_pnt, &pipe->points) {
        fastf_t &d = inner ? p->id : p->od;
        // Nothing has changed since the first pass, so of gives the same values that were tested
        // there.
        d = s.of(d);
    }
}

int scale_pipe(struct ged *gedp, rt_pipe_internal *pipe, const char *attribute, const Scale &s) {
    // Case selects the scope: capitals change every point, small letters the one point whose index
    // follows, as in "b2". The letters listed before the default pass on to the lookup below.
    switch (attribute[0]) {
        case 'B':
        case 'R':
            scale_all_bends(pipe, s);
            return 0;
        case 'I':
            scale_all_diameters(pipe, s, true);
            return 0;
        case 'O':
            scale_all_diameters(pipe, s, false);
            return 0;
        case 'b':
        case 'r':
        case 'i':
        case 'o':
            break;
        default:
            return bad(gedp, "pipe", attribute);
    }
    wdb_pipe_pnt *p = rt_pipe_get_seg_i(pipe, point_index(attribute));
    if (!p) return 1;
    switch (attribute[0]) {
        case 'b':
        case 'r': {
            const fastf_t v = s.of(p->bend_radius);
            // The cheap test against the outer radius comes first; rt_pipe_ck then judges the
            // whole pipe with the new radius in place, and the old one is restored if it objects.
            if (v < 0.5 * p->od) {
                zu_log("Cannot make bend radius less than pipe outer radius\n");
                return 0;
            }
            const fastf_t old = p->bend_radius;
            p->bend_radius = v;
            if (rt_pipe_ck(&pipe->points) != 0) p->bend_radius = old;
            return 0;
        }
        case 'i': {
            const fastf_t v = s.of(p->id);
            // Both limits are tested on the new value before it is stored. A refusal is logged and
            // returns 0, so the command succeeds with the old diameter.
            if (v > p->od)
                zu_log("Cannot make ID greater than OD\n");
            else if (v > 2 * p->bend_radius)
                zu_log("Cannot make inner radius greater than bend radius\n");
            else
                p->id = v;
            return 0;
        }
        // Only 'o' can arrive here, since the first switch has returned for every other letter. od
        // is held between id and twice the bend radius.
        default: {
            const fastf_t v = s.of(p->od);
            if (v < p->id)
                zu_log("Cannot make OD smaller than ID\n");
            else if (v > 2 * p->bend_radius)
                zu_log("Cannot make outer radius greater than bend radius\n");
            else
                p->od = v;
            return 0;
        }
    }
}

int apply(struct ged *gedp, struct rt_db_internal *ip, const char *attribute, const fastf_t *value,
          bool relative) {
    const Scale s{value[0], relative};
    void *rec = ip->idb_ptr;
    switch (ip->idb_minor_type) {
        case ID_TOR:
            return scale_tor(gedp, static_cast<rt_tor_internal *>(rec), attribute, s);
        case ID_TGC:
            return scale_tgc(gedp, static_cast<rt_tgc_internal *>(rec), attribute, s);
        case ID_ELL:
        // Both ids are read through the same record type, so a sphere can be given unequal axes,
        // and its errors say "ell".
        case ID_SPH: {
            auto *e = static_cast<rt_ell_internal *>(rec);
            return scale_axes(gedp, "ell", e->A, e->B, e->C, attribute, s);
        }
        case ID_SUPERELL: {
            auto *e = static_cast<rt_superell_internal *>(rec);
            return scale_axes(gedp, "superell", e->A, e->B, e->C, attribute, s);
        }
        case ID_PIPE:
            return scale_pipe(gedp, static_cast<rt_pipe_internal *>(rec), attribute, s);
        case ID_PARTICLE:
            return scale_part(gedp, static_cast<rt_part_internal *>(rec), attribute, s);
        case ID_RPC:
            return scale_rpc(gedp, static_cast<rt_rpc_internal *>(rec), attribute, s);
        case ID_RHC:
            return scale_rhc(gedp, static_cast<rt_rhc_internal *>(rec), attribute, s);
        case ID_EPA: {
            auto *e = static_cast<rt_epa_internal *>(rec);
            // The null stands for the missing c, which makes "c" a bad attribute for this type.
            return scale_hyperbolic(gedp, "epa", e->H, &e->r_1, &e->r_2, nullptr, attribute, s);
        }
        case ID_EHY: {
            auto *e = static_cast<rt_ehy_internal *>(rec);
            return scale_hyperbolic(gedp, "ehy", e->H, &e->r_1, &e->r_2, &e->c, attribute, s);
        }
        case ID_ETO:
            return scale_eto(gedp, static_cast<rt_eto_internal *>(rec), attribute, s);
        case ID_EXTRUDE:
            return scale_extrude(gedp, static_cast<rt_extrude_internal *>(rec), attribute, s);
        case ID_METABALL:
            return scale_metaball(gedp, static_cast<rt_metaball_internal *>(rec), attribute, s);
        case ID_HYP:
            return scale_hyp(gedp, static_cast<rt_hyp_internal *>(rec), attribute, s);
        default:
            return -1;
    }
}

// The final 1e-39 is the exclusive lower limit for the number, so zero and negative factors are
// refused in pcmd_run before the object is read.
const pcmd_desc desc = {"[-r] obj attribute sf",
                        true,
                        1,
                        "%s: bad scale factor - %s",
                        "%s: Object not eligible for scaling.",
                        apply,
                        1e-39};

}  // namespace

int ged_pscale_core(struct ged *gedp, int argc, const char *argv[]) {
    return pcmd_run(gedp, argc, argv, desc);
}
