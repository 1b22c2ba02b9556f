// The null shaders, null and invisible: a region that is set up without shader data and left out
// of shading by the program that prepared it.

#include <tracer/application.h>
#include <zu/log.h>

#include <shade/surface.h>

#include "shade_private.h"

namespace {

int null_setup(struct region *, struct zu_vls *, void **, const struct mfuncs *, struct rt_i *) {
    return 0;
}

int null_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    zu_log("Who called sh_null_render explicitly?");
    rr_render(ap, pp, swp);
    return 1;
}

void null_print(struct region *rp, void *) { zu_log("%s uses the null shader\n", rp->reg_name); }

void null_free(void *) {}

}  // namespace

extern "C" {
SH_EXPORT struct mfuncs null_mfuncs[] = {
    {MF_MAGIC, "null", nullptr, MFI_HIT, 0, null_setup, null_render, null_print, null_free},
    {MF_MAGIC, "invisible", nullptr, MFI_HIT, 0, null_setup, null_render, null_print, null_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
