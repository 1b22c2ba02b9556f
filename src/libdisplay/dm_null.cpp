// The null display manager: the back-end built into the library. It draws nothing, answers
// every query with 0 and can always run; its open and close show how a back-end creates a
// display from its template and releases it.

#include <display/dm.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Shared by the slots that take only the display and return an int. It never reads its argument,
// so a null display is accepted here.
int null_dm(struct dm *) { return 0; }

// Builds a display by copying the slots of dm_null. The context and the argument list are ignored;
// only interp is kept. The caller owns the result and releases it through the close slot, which
// the copy has set to null_close.
struct dm *null_open(void *, void *interp, int, const char **) {
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (null)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (null)"));
    *d = *dm_null.i;
    // The structure copy above also copied the template's string fields. Starting them afresh
    // gives this display strings of its own, so null_close can free them without touching those of
    // dm_null.
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);
    zu_vls_init(&d->logfile);
    d->interp = interp;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    dmp->start_time = 0;
    return dmp;
}

// Undoes null_open and accepts a null display. It must only be given displays that null_open
// allocated: dm_null and its table are static objects and cannot go through zu_free.
int null_close(struct dm *dmp) {
    if (!dmp) return 0;
    if (dmp->i) {
        // The strings live inside the table, so they are released before the table itself.
        zu_vls_free(&dmp->i->pathname);
        zu_vls_free(&dmp->i->tkname);
        zu_vls_free(&dmp->i->dname);
        zu_vls_free(&dmp->i->logfile);
        zu_free(dmp->i, "dm_impl (null)");
    }
    // Cleared before the memory goes back, so the block no longer carries DM_MAGIC when it is
    // freed.
    dmp->magic = 0;
    zu_free(dmp, "dm (null)");
    return 0;
}

// Fills the template table. Slots not assigned here stay null from the value initialisation, and
// callers test for that: with draw_data_axes null, dm_draw_data_axes takes its generic path.
dm_impl make_null_impl() {
    dm_impl d{};
    d.open = null_open;
    d.close = null_close;
    d.viable = [](const char *) { return 1; };
    d.drawBegin = null_dm;
    d.drawEnd = null_dm;
    d.hud_begin = null_dm;
    d.hud_end = null_dm;
    d.loadMatrix = [](struct dm *, fastf_t *, int) { return 0; };
    d.loadPMatrix = [](struct dm *, const fastf_t *) { return 0; };
    d.popPMatrix = [](struct dm *) {};
    d.drawString2D = [](struct dm *, const char *, fastf_t, fastf_t, int, int) { return 0; };
    // Returns 0 without writing the two corner arguments, so a caller must not read them
    // afterwards unless it set them itself.
    d.String2DBBox = [](struct dm *, vect2d_t *, vect2d_t *, const char *, fastf_t, fastf_t, int,
                        int) { return 0; };
    d.drawLine2D = [](struct dm *, fastf_t, fastf_t, fastf_t, fastf_t) { return 0; };
    d.drawLine3D = [](struct dm *, const fastf_t *, const fastf_t *) { return 0; };
    d.drawLines3D = [](struct dm *, int, const point_t *, int) { return 0; };
    d.drawPoint2D = [](struct dm *, fastf_t, fastf_t) { return 0; };
    d.drawPoint3D = [](struct dm *, const fastf_t *) { return 0; };
    d.drawPoints3D = [](struct dm *, int, const point_t *) { return 0; };
    d.drawVList = [](struct dm *, struct zv_vlist *) { return 0; };
    d.drawVListHiddenLine = [](struct dm *, struct zv_vlist *) { return 0; };
    d.draw_obj = [](struct dm *, struct zv_scene_obj *) { return 0; };
    d.draw = [](struct dm *, struct zv_vlist *(*)(void *), void *) { return 0; };
    d.setFGColor = [](struct dm *, unsigned char, unsigned char, unsigned char, int, fastf_t) {
        return 0;
    };
    d.setBGColor = [](struct dm *, unsigned char, unsigned char, unsigned char, unsigned char,
                      unsigned char, unsigned char) { return 0; };
    d.setLineAttr = [](struct dm *, int, int) { return 0; };
    d.configureWin = [](struct dm *, int) { return 0; };
    d.setWinBounds = [](struct dm *, fastf_t *) { return 0; };
    // One lambda without captures converts to a plain function pointer, so it can fill each slot
    // that takes a display and an int.
    auto flag = [](struct dm *, int) { return 0; };
    d.setLight = flag;
    d.getLight = null_dm;
    d.setTransparency = flag;
    d.getTransparency = null_dm;
    d.setDepthMask = flag;
    d.setZBuffer = flag;
    d.getZBuffer = null_dm;
    d.setZClip = flag;
    d.getZClip = null_dm;
    d.setBound = [](struct dm *, fastf_t) { return 0; };
    // The return type is spelled out so that the lambda matches the slot whatever type fastf_t is.
    d.getBound = [](struct dm *) -> fastf_t { return 0.0; };
    d.setBoundFlag = flag;
    d.getBoundFlag = null_dm;
    d.dm_debug = flag;
    d.dm_logfile = [](struct dm *, const char *) { return 0; };
    d.beginDList = [](struct dm *, unsigned int) { return 0; };
    d.endDList = null_dm;
    d.drawDList = [](unsigned int) { return 0; };
    d.freeDLists = [](struct dm *, unsigned int, int) { return 0; };
    d.genDLists = [](struct dm *, size_t) { return 0; };
    // The image pointer is left as the caller had it; no buffer is allocated.
    d.getDisplayImage = [](struct dm *, unsigned char **, int, int) { return 0; };
    d.reshape = [](struct dm *, int, int) { return 0; };
    d.makeCurrent = null_dm;
    d.SwapBuffers = null_dm;
    d.doevent = [](struct dm *, void *, void *) { return 0; };
    d.openFb = null_dm;

    // The same name that dm_list_types appends and that dm_bestXType and dm_default_type fall back
    // on.
    d.name = "nu";
    d.lname = "Null Display";
    d.clear_buffer_after = 1;
    zu_vls_init(&d.pathname);
    zu_vls_init(&d.tkname);
    zu_vls_init(&d.dname);
    zu_vls_init(&d.logfile);
    return d;
}

// Filled by a function call during static initialisation, so static initialisers in other files
// must not count on its slots being set.
dm_impl null_impl = make_null_impl();

}  // namespace

extern "C" {
struct dm dm_null = {DM_MAGIC, &null_impl, 0};
}
