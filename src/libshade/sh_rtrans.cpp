// The random transparency shader: a chosen fraction of the hits on a region becomes fully
// transparent, read in turn from the numerics library's random table, so that the region renders
// as a screen door of see-through spots.

#include <stddef.h>
#include <zn/rand.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <atomic>

#include "shade_private.h"

#define RTRANS_MAGIC 0x72747273u

namespace {

struct rtrans_specific {
    uint32_t magic;
    double threshold;  // fraction of the hits made transparent
    int next_rand;     // the position in zn_rand_table last used
};

#define RT_O(m) offsetof(rtrans_specific, m)

const struct zu_structparse rtrans_parse[] = {
    {"%g", 1, "threshold", RT_O(threshold), nullptr, nullptr, nullptr},
    {"%g", 1, "t", RT_O(threshold), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

constexpr int kStartIndex = 3;

void rtrans_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "rtrans_specific");
}

int rtrans_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                 struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    auto *rs =
        static_cast<rtrans_specific *>(zu_calloc(1, sizeof(rtrans_specific), "rtrans_specific"));
    *dpp = rs;
    rs->magic = RTRANS_MAGIC;
    rs->threshold = 0.5;
    rs->next_rand = kStartIndex;
    if (zu_struct_parse(matparm, rtrans_parse, rs, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(rs, "rtrans_specific");
        *dpp = nullptr;
        return -1;
    }
    rs->next_rand = kStartIndex;
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print(rp->reg_name, rtrans_parse, rs);
    return 1;
}

void rtrans_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, rtrans_parse, dp);
}

// Advances the shared position by one, wrapping after the table's last entry, in one atomic step:
// concurrent hits never read the same entry for the same advance.
int advance(int *next) {
    std::atomic_ref<int> pos(*next);
    int old = pos.load(std::memory_order_relaxed), now;
    do {
        now = (old >= 4095 || old < 0) ? 0 : old + 1;
    } while (!pos.compare_exchange_weak(old, now, std::memory_order_relaxed));
    return now;
}

int rtrans_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                  void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, RTRANS_MAGIC, "rtrans_specific");
    auto *rs = static_cast<rtrans_specific *>(dp);
    if (optical_debug & OPTICAL_DEBUG_SHADE)
        zu_struct_print("random transparency", rtrans_parse, rs);

    if (rs->threshold < 1.0) {
        const double r = zn_rand_table[advance(&rs->next_rand)];
        if (rs->threshold <= r) return 1;
    }
    swp->sw_transmit = 1.0;
    swp->sw_reflect = 0.0;
    swp->sw_refract_index = 1.0;
    for (int k = 0; k < 3; k++) swp->sw_basecolor[k] = 1.0;
    rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
struct mfuncs rtrans_mfuncs[] = {
    {MF_MAGIC, "rtrans", nullptr, 0, 0, rtrans_setup, rtrans_render, rtrans_print, rtrans_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
