// Option checks of a grid analysis run and the loading of its density table.

#include <stdlib.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>

#include "run/run_private.h"

namespace {

int options_failed(const char *msg) {
    zu_log("%s", msg);
    zu_log("Couldn't set up the options correctly!\n");
    return 1;
}

// Loads density text into a new table of the state; true when it gave one or more entries.
bool load_text(current_state *state, const char *text) {
    analyze_densities_create(&state->densities);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    int ecnt = 0;
    const long n = analyze_densities_load(state->densities, text, &msgs, &ecnt);
    if (ecnt && zu_vls_strlen(&msgs)) zu_log("Problem reading densities file:\n%s\n", zu_vls_cstr(&msgs));
    zu_vls_free(&msgs);
    return n > 0;
}

bool load_from_file(current_state *state) {
    if (state->debug && state->debug_out) zu_vls_printf(state->debug_out, "Density from file\n");
    if (!zu_file_exists(state->density_file, nullptr)) {
        zu_log("Could not find density file - %s\n", state->density_file);
        return false;
    }
    struct zu_mapped_file *mf = zu_open_mapped_file(state->density_file, "densities file");
    if (!mf) {
        zu_log("Could not open density file - %s\n", state->density_file);
        return false;
    }
    // A mapped file need not end in a NUL: the text is read from a terminated copy.
    char *text = static_cast<char *>(zu_malloc(mf->buflen + 1, "density buffer"));
    memcpy(text, mf->buf, mf->buflen);
    text[mf->buflen] = '\0';
    const bool ok = load_text(state, text);
    zu_free(text, "density buffer");
    zu_close_mapped_file(mf);
    return ok;
}

bool load_from_db(current_state *state, struct db_i *dbip) {
    if (state->debug && state->debug_out) zu_vls_printf(state->debug_out, "Density from db\n");
    struct directory *dp = db_lookup(dbip, "_DENSITIES", 0);
    if (!dp) {
        zu_log("No \"_DENSITIES\" density table object in database.");
        return false;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_log("could not import %s\n", dp->d_namep);
        return false;
    }
    bool ok = false;
    if (intern.idb_major_type & 0x18) {
        auto *bu = static_cast<rt_binunif_internal *>(intern.idb_ptr);
        RT_CK_BINUNIF(bu);
        const size_t n = (size_t)bu->count * db5_type_sizeof_h_binu(bu->type);
        char *text = static_cast<char *>(zu_malloc(n + 1, "density buffer"));
        if (n && bu->data) memcpy(text, bu->data, n);
        text[n] = '\0';
        ok = load_text(state, text);
        zu_free(text, "density buffer");
    }
    rt_db_free_internal(&intern);
    return ok;
}

}  // namespace

int analyze_check_options(struct current_state *state) {
    const int flags = state->analysis_flags;
    if (flags & ANALYZE_OVERLAPS) {
        if (state->overlap_tolerance != 0.0)
            zu_log("overlap tolerance to %g\n", state->overlap_tolerance);
        if (!state->overlaps_callback)
            return options_failed("\nOverlaps callback function not registered!");
    }
    if ((flags & ANALYZE_AIR_MASK) && !state->use_air)
        return options_failed(
            "\nError:  Air regions discarded but air analysis requested!\nSet use_air non-zero "
            "or eliminate air analysis\n");
    if ((flags & ANALYZE_EXP_AIR) && !state->exp_air_callback)
        return options_failed("\nexp_air callback function not registered!");
    if ((flags & ANALYZE_GAP) && !state->gaps_callback)
        return options_failed("\ngaps callback function not registered!");
    if ((flags & ANALYZE_ADJ_AIR) && !state->adj_air_callback)
        return options_failed("\nadj_air callback function not registered!");
    if ((flags & ANALYZE_FIRST_AIR) && !state->first_air_callback)
        return options_failed("\nfirst_air callback function not registered!");
    if ((flags & ANALYZE_LAST_AIR) && !state->last_air_callback)
        return options_failed("\nlast_air callback function not registered!");
    if ((flags & ANALYZE_UNCONF_AIR) && !state->unconf_air_callback)
        return options_failed("\nunconf_air callback function not registered!");
    // A triple grid has one view per model axis: more would index past the axis tables.
    if (!(flags & ANALYZE_SURF_AREA) && !state->use_single_grid && state->num_views > 3) {
        zu_log("Couldn't set up the options correctly!\n");
        return 1;
    }
    return 0;
}

void analyze_load_densities(struct current_state *state, struct db_i *dbip) {
    bool used;
    if (state->density_file) {
        used = load_from_file(state);
        if (!used) zu_log("Couldn't load density table from file. Using default density.\n");
    } else {
        used = load_from_db(state, dbip);
        if (!used) zu_log("Couldn't load density table from database. Using default density.\n");
    }
    if (!used) state->default_density = 1;
}
