// The worker's NMG method: the object's own tessellation, flattened into one mesh that must be
// a closed manifold. Fatal errors inside the libraries make the method fail.

#include <setjmp.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include <vector>

#include "facetworker.h"

namespace {

// Models that a fatal error interrupted: their state is unknown, so they are never freed, and
// they stay reachable here for as long as the process lives (the list is never destroyed, so
// that it outlives the exit handlers too).
std::vector<struct model *> &kept_models() {
    static auto *kept = new std::vector<struct model *>;
    return *kept;
}

}  // namespace

int nmg_tessellate(struct rt_bot_internal **out, struct rt_db_internal *ip, struct tess_opts *s) {
    if (!out) return 1;
    *out = nullptr;
    if (!ip || !s || !ip->idb_functab || !ip->idb_functab->ft_tessellate) return 1;
    const int id = zu_parallel_id();
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;

    // Tessellate into the model
    zu_setjmp_valid[id] = 1;
    if (setjmp(zu_jmpbuf[id])) {
        zu_setjmp_valid[id] = 0;
        kept_models().push_back(m);
        return 1;
    }
    const int status =
        ip->idb_functab->ft_tessellate(&r, m, ip, &s->nmg_options.ttol, &s->nmg_options.tol);
    zu_setjmp_valid[id] = 0;
    if (status < 0) {
        nmg_km(m);
        return 1;
    }

    // Flatten the model into one mesh
    struct rt_bot_internal *volatile mesh = nullptr;
    volatile bool bombed = false;
    zu_setjmp_valid[id] = 1;
    if (!setjmp(zu_jmpbuf[id]))
        mesh = nmg_mdl_to_bot(m, &rt_vlfree, &s->nmg_options.tol);
    else
        bombed = true;
    zu_setjmp_valid[id] = 0;
    if (bombed)
        kept_models().push_back(m);
    else
        nmg_km(m);

    struct rt_bot_internal *bot = mesh;
    if (!bot) return 1;
    if (bot->num_faces == 0) {
        zu_log(
            "rt tessellation produced an empty mesh (zero-volume primitive); treating as no-op\n");
        bot_free(bot);
        return 0;
    }
    if (!bot_is_manifold(bot)) {
        zu_log("We got an NMG mesh, but it's no good for a Manifold(!?)\n");
        bot_free(bot);
        return 1;
    }
    *out = bot;
    return 0;
}
