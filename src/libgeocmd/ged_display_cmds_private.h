#pragma once
// The display and capture commands: display managers (dm) and screen grabs, ray tracing into
// the shown framebuffer (ert), framebuffer transfers, wireframe capture as PNG, PostScript and
// plot3, overlays, view-script playback (loadview, preview) and vector curves (vdraw).

#include <geocmd/ged.h>
#include <zn/defines.h>
#include <zu/list.h>

struct dm;
struct zu_list;
struct zu_vls;

/// The display manager named `name` (empty: the current view's); null with a message in the
/// result string when there is none.
GED_EXPORT struct dm *ged_dm_find(struct ged *gedp, struct zu_vls *name);

/// Runs the callback registered for "dm" in the during mode with the words; messages and a
/// non-zero return go to the result string.
void ged_dm_during_callback(struct ged *gedp, int argc, const char **argv);

/// Option value converter of an image format (an image MIME code) into an int.
GED_EXPORT int ged_image_format_opt(struct zu_vls *msg, size_t argc, const char **argv,
                                    void *set_var);

/// One named vdraw curve: a chain of vector-list chunks in the context's curve list.
struct vd_curve {
    struct zu_list l;        ///< link in gd_headVDraw
    char vdc_name[32];       ///< the name, at most 30 characters kept
    long vdc_rgb;            ///< colour 0xRRGGBB
    struct zu_list vdc_vhd;  ///< head of the chain of zv_vlist chunks
};

/// Frees every vdraw curve of a drawing record (its chunks go back to the free list).
void ged_vdraw_free_curves(struct ged_drawable *gdp);

/// Runs one view-script command through a script command table (see loadview and preview).
struct ged_script_cmd;
GED_EXPORT int ged_do_cmd(struct ged *gedp, fastf_t *eye, fastf_t *rotation, const char *text,
                          const struct ged_script_cmd *table);

// Command cores (argv[0] is the command name).
#define GED_DISPLAY_CORE(name) \
    int ged_##name##_core(struct ged *gedp, int argc, const char *argv[]);
GED_DISPLAY_CORE(dm)
GED_DISPLAY_CORE(screen_grab)
GED_DISPLAY_CORE(ert)
GED_DISPLAY_CORE(fb2pix)
GED_DISPLAY_CORE(fbclear)
GED_DISPLAY_CORE(pix2fb)
GED_DISPLAY_CORE(png2fb)
GED_DISPLAY_CORE(png)
GED_DISPLAY_CORE(postscript)
GED_DISPLAY_CORE(plot)
GED_DISPLAY_CORE(overlay)
GED_DISPLAY_CORE(loadview)
GED_DISPLAY_CORE(preview)
GED_DISPLAY_CORE(vdraw)
#undef GED_DISPLAY_CORE
