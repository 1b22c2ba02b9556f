// Volume and surface area of a combination: its tree is loaded from the database it was read
// from and measured by the Crofton estimators.

#include <tracer/comb.h>
#include <tracer/crofton.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zu/log.h>

namespace {

// Writes the requested estimate (area or vol, the other null); false, with nothing written,
// when the combination cannot be traced.
bool comb_measure(fastf_t *area, fastf_t *vol, const rt_db_internal *ip) {
    if ((!area && !vol) || !ip) return false;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_COMBINATION) return false;
    auto *comb = static_cast<const rt_comb_internal *>(ip->idb_ptr);
    RT_CK_COMB(comb);
    if (!comb->src_dbip || !comb->src_objname) {
        zu_log(
            "rt_comb_volume/surf_area: src_dbip or src_objname not set, cannot raytrace "
            "combination\n");
        return false;
    }

    struct rt_i *rtip = rt_i_create(comb->src_dbip);
    if (!rtip) return false;
    const char *names[1] = {comb->src_objname};
    const int loaded = rt_gettrees_and_attrs(rtip, nullptr, 1, names, 1);
    if (loaded != 0 && loaded != -2) {
        zu_log("rt_comb_volume/surf_area: rt_gettree() failed for '%s'\n", comb->src_objname);
        rt_i_destroy(rtip);
        return false;
    }
    rt_prep_parallel(rtip, 1);
    fastf_t a = 0.0, v = 0.0;
    rt_crofton_shoot(&a, &v, rtip, nullptr, nullptr, nullptr);
    if (area) *area = a;
    if (vol) *vol = v;
    rt_i_destroy(rtip);
    return true;
}

}  // namespace

extern "C" {

int rt_comb_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    return comb_measure(nullptr, vol, ip) ? 0 : -1;
}

int rt_comb_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    return comb_measure(area, nullptr, ip) ? 0 : -1;
}

}  // extern "C"
