// The spline's conversion to a B-rep, and its tracing and drawing through that B-rep.

#include <stdio.h>
#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/bspline.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include "../brep/brep_private.h"

namespace {

// Each entry point that reads the spline comes through here, so the internal and the record behind
// idb_ptr have both passed their magic checks before a field is used.
rt_nurb_internal *record_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_nurb_internal *>(ip->idb_ptr);
    RT_NURB_CK_MAGIC(sip);
    return sip;
}

// A B-rep of the spline's surfaces, or null.
ON_Brep *spline_brep(struct rt_db_internal *ip) {
    ON_Brep *brep = ON_Brep::New();
    // rt_nurb_brep fills a B-rep that already exists, hence the New above. The tolerance may be
    // null because the converter ignores it. The caller owns the result and must delete it or hand
    // it on.
    rt_nurb_brep(&brep, ip, nullptr);
    return brep;
}

// A temporary internal of no type around a temporary B-rep record: plate mode never applies.
struct BrepWrapper {
    rt_brep_internal record;
    rt_db_internal internal;
    // The constructor points internal at the record inside the same object, so a copied wrapper
    // would still refer to the first one, and the wrapper must outlive the call that uses it. It
    // has no destructor: the B-rep stays the caller's to delete or pass on.
    explicit BrepWrapper(ON_Brep *brep) {
        record.magic = RT_BREP_INTERNAL_MAGIC;
        record.brep = brep;
        internal.magic = RT_DB_INTERNAL_MAGIC;
        internal.idb_major_type = -1;
        internal.idb_minor_type = -1;
        internal.idb_functab = nullptr;
        internal.idb_ptr = &record;
        zu_avs_init_empty(&internal.idb_attrs);
    }
};

}  // namespace

// Appends one untrimmed face per surface to the B-rep at *b, which must already be allocated.
// Knots and points are copied, so the result does not depend on the spline afterwards.
void rt_nurb_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    const rt_nurb_internal *sip = record_of(ip);
    ON_Brep *brep = *b;
    for (int s = 0; s < sip->nsrf; s++) {
        const face_g_snurb *srf = sip->srfs[s];
        NMG_CK_FACE_G_SNURB(srf);
        const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
        const bool rational = RT_NURB_IS_PT_RATIONAL(srf->pt_type);
        const int rows = srf->s_size[0], cols = srf->s_size[1];
        // The dimension is 3 even for a rational surface: openNURBS counts the weight separately,
        // through the second argument.
        ON_NurbsSurface *ns = ON_NurbsSurface::New(3, rational, srf->order[0], srf->order[1], rows, cols);
        // openNURBS knot vectors leave out the first and the last knot.
        for (int j = 1; j < srf->u.k_size - 1; j++) ns->SetKnot(0, j - 1, srf->u.knots[j]);
        for (int j = 1; j < srf->v.k_size - 1; j++) ns->SetKnot(1, j - 1, srf->v.knots[j]);
        for (int j = 0; j < rows; j++) {
            for (int k = 0; k < cols; k++) {
                const fastf_t *p = srf->ctl_points + ((size_t)j + (size_t)k * rows) * coords;
                // A rational point stored with fewer than four coordinates gets weight 1.
                // Otherwise the four values are passed on as they stand, with no multiplying or
                // dividing by the weight.
                if (rational)
                    ns->SetCV(j, k, ON_4dPoint(p[0], p[1], p[2], coords == 4 ? p[3] : 1.0));
                else
                    ns->SetCV(j, k, ON_3dPoint(p[0], p[1], p[2]));
            }
        }
        // NewFace returns a reference, not a status, so a face count that has not grown is the
        // sign of failure.
        const int before = brep->m_F.Count();
        const int si = brep->AddSurface(ns);
        brep->NewFace(si);
        if (brep->m_F.Count() == before) {
            zu_log("rt_nurb_brep: failed to create face for surface %d, skipping\n", si);
            continue;
        }
        // The new face is the last in the array. Its outer loop runs round the surface's border
        // and adds the edges and vertices a valid face needs.
        brep->NewOuterLoop(brep->m_F.Count() - 1);
    }
    // An invalid result is only logged, since this function returns nothing. A caller that cares
    // must test the B-rep again, as rt_nurb_to_brep does.
    if (!brep->IsValid(nullptr)) {
        zu_log("rt_nurb_brep: resulting BREP is not valid:\n");
        ON_TextLog log(stderr);
        brep->IsValid(&log);
    }
}

// Replaces the spline in ip by its B-rep and returns 0. On -1 ip still holds the spline.
int rt_nurb_to_brep(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_BSPLINE) {
        zu_log("rt_nurb_to_brep: called with non-bspline internal (type %d)\n", ip->idb_type);
        return -1;
    }
    ON_Brep *brep = spline_brep(ip);
    if (!brep->IsValid(nullptr)) {
        zu_log("rt_nurb_to_brep: converted BREP is not valid for '%s':\n", ip->idb_functab->ft_label);
        ON_TextLog log(stderr);
        brep->IsValid(&log);
        delete brep;
        return -1;
    }
    // The spline can be freed only now, after the conversion has read it and the validity test has
    // passed, and through the function table that still belongs to it.
    ip->idb_functab->ft_ifree(ip);
    brep_prim::attach(ip, brep_prim::new_record(brep));
    return 0;
}

int rt_nurb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    rt_nurb_internal *sip = record_of(ip);
    sip->brep = spline_brep(ip);
    BrepWrapper wrapper(sip->brep);
    const int ret = rt_brep_prep(stp, &wrapper.internal, rtip);
    // The prepared record has taken the B-rep over; the record keeps no pointer to it.
    sip->brep = nullptr;
    return ret;
}

int rt_nurb_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                 const struct zn_tol *tol, const struct zview *view) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    // Called for its checks alone; the record is not needed here.
    record_of(ip);
    ON_Brep *brep = spline_brep(ip);
    BrepWrapper wrapper(brep);
    rt_brep_plot(vhead, &wrapper.internal, ttol, tol, view);
    // Unlike in rt_nurb_prep, nothing takes the B-rep over, so it is deleted once the drawing is
    // done.
    delete brep;
    return 0;
}

// Returns -1 for every spline and leaves r and m untouched.
int rt_nurb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    (void)r;
    (void)m;
    (void)ip;
    (void)ttol;
    (void)tol;
    return -1;
}
