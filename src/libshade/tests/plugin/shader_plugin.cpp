// Shader plug-ins for the loader's tests. PLUGIN_TWIN exports only "shader_mfuncs" with the
// records twin and twin2; PLUGIN_CWDONLY exports "cwdonly_mfuncs".

#include <shade/shade.h>

namespace {
int plugin_setup(struct region *, struct zu_vls *, void **, const struct mfuncs *, struct rt_i *) {
    return 1;
}
int plugin_render(struct application *, const struct partition *, struct shadework *swp, void *) {
    swp->sw_color[0] = 0.25;
    swp->sw_color[1] = 0.5;
    swp->sw_color[2] = 0.75;
    return 1;
}
}  // namespace

extern "C" {
#if defined(PLUGIN_TWIN)
SH_EXPORT struct mfuncs shader_mfuncs[] = {
    {MF_MAGIC, "twin", nullptr, 0, 0, plugin_setup, plugin_render, mlib_void, nullptr},
    {MF_MAGIC, "twin2", nullptr, 0, 0, plugin_setup, plugin_render, mlib_void, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
#else
SH_EXPORT struct mfuncs cwdonly_mfuncs[] = {
    {MF_MAGIC, "cwdonly", nullptr, 0, 0, plugin_setup, plugin_render, mlib_void, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
#endif
}
