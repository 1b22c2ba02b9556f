// Dispatchers of the function table that work on prepared solids, rays and hits, and on the
// tessellation slots: check the arguments, find the row of the solid's (or record's) id and call
// its slot. Results as for the other dispatchers: -1 missing argument, -2 bad id, -4 no slot.

#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zu/bomb.h>
#include <zu/external.h>

namespace {

// Forwards work on prepared solids, rays and hits, and the two tessellation operations, to
// functions held in the table OBJ. Each call tests its required pointers, checks magic numbers,
// picks a row and then calls the slot if there is one. Solids choose their row by st_id, records
// by idb_type. Slots that return a value have it passed on unchanged, while for slots without a
// result 0 means the call was made. The constants and helpers are local to this source file, so
// the same names elsewhere do not clash.
constexpr int kMissingArgument = -1;
constexpr int kBadId = -2;
constexpr int kNoSlot = -4;

// Returns null for a negative or too large id, and each dispatcher turns that into kBadId before
// it touches a slot.
const rt_functab *row_of(int id) {
    if (id < 0 || id > ID_MAXIMUM) return nullptr;
    return &OBJ[id];
}

// These helpers read through their pointer, so optional arguments are tested for null by the
// caller first.
void check_soltab(const soltab *stp) { ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab"); }
void check_ray(const xray *rp) { ZU_CK_MAGIC(rp, RT_RAY_MAGIC, "struct xray"); }
void check_hit(const hit *hitp) { ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit"); }
void check_ap(const application *ap) { ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application"); }
// A segment list is passed by its head, whose link carries the list-head magic.
void check_seg_head(const seg *segp) { ZU_CK_MAGIC(&segp->l, ZU_LIST_HEAD_MAGIC, "struct seg"); }

}  // namespace

// The row follows st_id, not the type stored in ip, so st_id must be set before the solid is
// prepared. The context rtip may be null.
extern "C" int rt_obj_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    if (!stp || !ip) return kMissingArgument;
    check_soltab(stp);
    RT_CK_DB_INTERNAL(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_prep) return kNoSlot;
    return ft->ft_prep(stp, ip, rtip);
}

// Only the solid is required. The record, the external buffer and the version pointer may each be
// null and are passed on as they are.
extern "C" int rt_obj_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip,
                                     struct zu_external *external, size_t *version) {
    if (!stp) return kMissingArgument;
    check_soltab(stp);
    if (ip) RT_CK_DB_INTERNAL(ip);
    if (external) ZU_CK_MAGIC(external, ZU_EXTERNAL_MAGIC, "zu_external");
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_prep_serialize) return kNoSlot;
    return ft->ft_prep_serialize(stp, ip, external, version);
}

// ap and seghead are optional here, so a shot function can receive null for either. When seghead
// is given it must be an initialised list head, not an ordinary segment.
extern "C" int rt_obj_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead) {
    if (!stp || !rp) return kMissingArgument;
    check_soltab(stp);
    check_ray(rp);
    if (ap) check_ap(ap);
    if (seghead) check_seg_head(seghead);
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_shot) return kNoSlot;
    return ft->ft_shot(stp, rp, ap, seghead);
}

extern "C" int rt_obj_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap) {
    // An empty bundle returns 0, not kMissingArgument, so the caller gets the same result as for a
    // completed call. The first solid must exist because it selects the row.
    if (!stp || !rp || n < 1 || !stp[0]) return 0;
    // Every entry is checked before any shot is made. A ray may be null, but each of the n solids
    // is checked without a null test.
    for (int i = 0; i < n; ++i) {
        check_soltab(stp[i]);
        if (rp[i]) check_ray(rp[i]);
    }
    if (ap) check_ap(ap);
    // One row serves the whole bundle, so all n solids must be of the kind of stp[0]. Mixed kinds
    // have to be split into separate calls.
    const rt_functab *ft = row_of(stp[0]->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_vshot) return kNoSlot;
    ft->ft_vshot(stp, rp, segp, n, ap);
    return 0;
}

// The ray is optional, but the hit and the solid are not: the hit is passed to the slot by plain
// pointer, which is where a normal function can leave its result.
extern "C" int rt_obj_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    if (!hitp || !stp) return kMissingArgument;
    check_hit(hitp);
    check_soltab(stp);
    if (rp) check_ray(rp);
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_norm) return kNoSlot;
    ft->ft_norm(hitp, stp, rp);
    return 0;
}

// Here the hit may be null while cvp may not, the reverse of what rt_obj_norm allows for its hit.
extern "C" int rt_obj_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!cvp || !stp) return kMissingArgument;
    if (hitp) check_hit(hitp);
    check_soltab(stp);
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_curve) return kNoSlot;
    ft->ft_curve(cvp, hitp, stp);
    return 0;
}

// The application is the only optional argument. uvp has no magic check, just the null test.
extern "C" int rt_obj_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp) {
    if (!stp || !hitp || !uvp) return kMissingArgument;
    if (ap) check_ap(ap);
    check_soltab(stp);
    check_hit(hitp);
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_uv) return kNoSlot;
    ft->ft_uv(ap, stp, hitp, uvp);
    return 0;
}

extern "C" int rt_obj_print(const struct soltab *stp) {
    if (!stp) return kMissingArgument;
    check_soltab(stp);
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_print) return kNoSlot;
    ft->ft_print(stp);
    return 0;
}

// st_id is read before the slot runs, so the lookup does not depend on what the slot leaves behind
// in the solid.
extern "C" int rt_obj_free(struct soltab *stp) {
    if (!stp) return kMissingArgument;
    check_soltab(stp);
    const rt_functab *ft = row_of(stp->st_id);
    if (!ft) return kBadId;
    if (!ft->ft_free) return kNoSlot;
    ft->ft_free(stp);
    return 0;
}

// r itself must be non-null, and *r must be either null or a valid region. Set *r to null before
// the call when there is no region yet, because an uninitialised pointer would be followed by the
// magic check.
extern "C" int rt_obj_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    if (!r || !ip) return kMissingArgument;
    if (*r) ZU_CK_MAGIC(*r, NMG_REGION_MAGIC, "region");
    if (m) ZU_CK_MAGIC(m, NMG_MODEL_MAGIC, "model");
    RT_CK_DB_INTERNAL(ip);
    if (ttol) ZG_CK_TESS_TOL(ttol);
    if (tol) ZN_CK_TOL(tol);
    // There is no solid in this call, so the record's own type selects the row.
    const rt_functab *ft = row_of(ip->idb_type);
    if (!ft) return kBadId;
    if (!ft->ft_tessellate) return kNoSlot;
    return ft->ft_tessellate(r, m, ip, ttol, tol);
}

// Follows the same rules for r and m as rt_obj_tess, but takes no tessellation tolerance and uses
// a slot of its own, so a primitive may offer one operation without the other.
extern "C" int rt_obj_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zn_tol *tol) {
    if (!r || !ip) return kMissingArgument;
    if (*r) ZU_CK_MAGIC(*r, NMG_REGION_MAGIC, "region");
    if (m) ZU_CK_MAGIC(m, NMG_MODEL_MAGIC, "model");
    RT_CK_DB_INTERNAL(ip);
    if (tol) ZN_CK_TOL(tol);
    const rt_functab *ft = row_of(ip->idb_type);
    if (!ft) return kBadId;
    if (!ft->ft_tnurb) return kNoSlot;
    return ft->ft_tnurb(r, m, ip, tol);
}
