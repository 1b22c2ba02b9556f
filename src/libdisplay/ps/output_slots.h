#pragma once
// What the output back-ends (PostScript and plot) share besides their walker: the settable
// variables with their table, the z-clip and bound slots (named after the back-end in their
// debug lines), the ignored colour calls, the callback drawing, the display's own allocation
// and release, and the slots both leave empty.

#include <display/dm.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstddef>

namespace dm_out {

struct OutputMVars {
    int zclip;
    double bound;
    int boundFlag;
};

inline const struct zu_structparse output_vparse[] = {
    {"%g", 1, "bound", offsetof(OutputMVars, bound), dm_generic_hook, nullptr, nullptr},
    {"%d", 1, "useBound", offsetof(OutputMVars, boundFlag), dm_generic_hook, nullptr, nullptr},
    {"%d", 1, "zclip", offsetof(OutputMVars, zclip), dm_generic_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

inline OutputMVars *mvars(struct dm *dmp) { return static_cast<OutputMVars *>(dmp->i->m_vars); }

// The six variable slots; Names gives the debug line of each ("ps_setZClip" ...).
template <typename Names>
struct VariableSlots {
    static void trace(struct dm *dmp, const char *name) {
        if (dmp->i->debug) zu_log("%s", name);
    }
    static int setZClip(struct dm *dmp, int z) {
        if (!dmp) return 1;
        trace(dmp, Names::kSetZClip);
        mvars(dmp)->zclip = z;
        return 0;
    }
    static int getZClip(struct dm *dmp) {
        if (!dmp) return 0;
        trace(dmp, Names::kGetZClip);
        return mvars(dmp)->zclip;
    }
    static int setBound(struct dm *dmp, fastf_t b) {
        if (!dmp) return 1;
        trace(dmp, Names::kSetBound);
        mvars(dmp)->bound = b;
        return 0;
    }
    static fastf_t getBound(struct dm *dmp) {
        if (!dmp) return 0.0;
        trace(dmp, Names::kGetBound);
        return mvars(dmp)->bound;
    }
    static int setBoundFlag(struct dm *dmp, int f) {
        if (!dmp) return 1;
        trace(dmp, Names::kSetBoundFlag);
        mvars(dmp)->boundFlag = f;
        return 0;
    }
    static int getBoundFlag(struct dm *dmp) {
        if (!dmp) return 0;
        trace(dmp, Names::kGetBoundFlag);
        return mvars(dmp)->boundFlag;
    }
};

inline int warn_null_fg(unsigned char r, unsigned char g, unsigned char b, int strict, fastf_t t) {
    zu_log("WARNING: NULL display (r/g/b => %d/%d/%d; strict => %d; transparency => %f)\n", r, g, b,
           strict, t);
    return 1;
}

inline int ignore_bg(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b,
                     unsigned char r2, unsigned char g2, unsigned char b2) {
    if (dmp) return 0;
    zu_log("WARNING: Null display (r/g/b==%d/%d/%d, color2==%d/%d/%d)\n", r, g, b, r2, g2, b2);
    return 1;
}

// The draw slot: the callback on the data, or the data walked as a vector list.
template <int (*Walker)(struct dm *, struct zv_vlist *)>
int draw(struct dm *dmp, struct zv_vlist *(*callback)(void *), void *data) {
    if (callback) {
        if (!data) return 1;
        callback(data);
        return 0;
    }
    if (data) Walker(dmp, static_cast<struct zv_vlist *>(data));
    return 0;
}

// A new display from the template, with its variables at their defaults and its names taken
// from the process-wide counter `count` (".dm_<kind>N" and "dm_<kind>N").
inline struct dm *new_display(const dm_impl &tmpl, void *interp, const char *kind, int *count) {
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (output)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (output)"));
    *d = tmpl;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    d->interp = interp;
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);
    zu_vls_init(&d->logfile);
    auto *m = static_cast<OutputMVars *>(zu_calloc(1, sizeof(OutputMVars), "output mvars"));
    m->zclip = 0;
    m->bound = 1000.0;
    m->boundFlag = 1;
    d->m_vars = m;
    zu_vls_sprintf(&d->pathname, ".dm_%s%d", kind, (*count)++);
    zu_vls_sprintf(&d->tkname, "dm_%s%d", kind, (*count)++);
    return dmp;
}

// Releases what new_display made (the back-end frees its own record first).
inline void free_display(struct dm *dmp) {
    dm_impl *d = dmp->i;
    if (d->m_vars) zu_free(d->m_vars, "output mvars");
    zu_vls_free(&d->pathname);
    zu_vls_free(&d->tkname);
    zu_vls_free(&d->dname);
    zu_vls_free(&d->logfile);
    zu_free(d, "dm_impl (output)");
    dmp->magic = 0;
    zu_free(dmp, "dm (output)");
}

// The template both start from: the null display's slots, the shared ones filled, the slots
// from draw_display_list on (but for getDisplayImage and the window slots) empty.
template <typename Names>
dm_impl base_template() {
    dm_impl d = *dm_null.i;
    d.viable = [](const char *) { return 1; };
    d.drawBegin = [](struct dm *dmp) { return dmp ? 0 : 1; };
    d.hud_begin = [](struct dm *dmp) { return dmp ? 0 : 1; };
    d.hud_end = [](struct dm *dmp) { return dmp ? 0 : 1; };
    d.drawLine3D = [](struct dm *dmp, const fastf_t *, const fastf_t *) { return dmp ? 0 : 1; };
    d.drawLines3D = [](struct dm *dmp, int n, const point_t *pts, int) {
        return !dmp || !pts || n < 0 ? 1 : 0;
    };
    d.draw_data_axes = nullptr;
    d.setBGColor = ignore_bg;
    d.setZClip = VariableSlots<Names>::setZClip;
    d.getZClip = VariableSlots<Names>::getZClip;
    d.setBound = VariableSlots<Names>::setBound;
    d.getBound = VariableSlots<Names>::getBound;
    d.setBoundFlag = VariableSlots<Names>::setBoundFlag;
    d.getBoundFlag = VariableSlots<Names>::getBoundFlag;
    d.draw_display_list = nullptr;
    d.get_internal = nullptr;
    d.put_internal = nullptr;
    d.geometry_request = nullptr;
    d.internal_var = nullptr;
    d.write_image = nullptr;
    d.flush = nullptr;
    d.sync = nullptr;
    d.event_cmp = nullptr;
    d.fogHint = nullptr;
    d.share_dlist = nullptr;
    d.graphical = 0;
    d.graphics_system = nullptr;
    d.top = 0;
    d.aspect = 1.0;
    d.clear_buffer_after = 0;
    for (int k = 0; k < 3; k++) d.clipmin[k] = d.clipmax[k] = 0.0;
    d.vparse = output_vparse;
    return d;
}

}  // namespace dm_out
