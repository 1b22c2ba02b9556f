// fracture: writes every face and every lone vertex of an NMG object as an NMG object of its own.

#include <cmath>
#include <cstring>
#include <string>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr size_t kNameMax = 31;   // longest piece name
constexpr size_t kPrefixMax = 30; // longest prefix, "_" included

// The prefix of the piece names: the base cut to 30 characters, "_" appended while it fits,
// then cut so that the zero-padded number always fits whole in the name.
std::string piece_prefix(const char *base, int width) {
    std::string prefix(base, strnlen(base, kPrefixMax));
    if (prefix.size() < kPrefixMax) prefix += '_';
    const size_t room = kNameMax > static_cast<size_t>(width) ? kNameMax - width : 0;
    if (prefix.size() > room) prefix.resize(room);
    return prefix;
}

struct Writer {
    struct ged *gedp;
    const struct zn_tol *tol;
    std::string prefix;
    int width;
    int count = 0;

    // Writes the next piece; GED_ERROR (with the message, the piece freed) stops the run.
    int put(struct model *m) {
        ++count;
        struct zu_vls name = ZU_VLS_EMPTY;
        zu_vls_sprintf(&name, "%s%0*d", prefix.c_str(), width, count);
        zu_vls_trunc(&name, kNameMax);
        int ret = write(m, zu_vls_addr(&name));
        zu_vls_free(&name);
        return ret;
    }

    int write(struct model *m, const char *name) {
        if (db_lookup(gedp->dbip, name, 0)) {
            zu_vls_printf(gedp->ged_result, "%s: already exists\n", name);
            nmg_km(m);
            return GED_ERROR;
        }
        unsigned char minor = ID_NMG;
        struct directory *dp =
            db_diradd(gedp->dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!dp) {
            zu_vls_printf(gedp->ged_result,
                          "Failed to add new object name (%s) to directory - aborting!!\n", name);
            nmg_km(m);
            return GED_ERROR;
        }
        struct nmgregion *r;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) nmg_region_a(r, tol);
        struct rt_db_internal intern;
        _ged_nmg_internal(&intern, m);
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            db_dirdelete(gedp->dbip, dp);  // no entry without an object
            zu_vls_printf(gedp->ged_result, "rt_db_put_internal() failure\n");
            return GED_ERROR;
        }
        return GED_OK;
    }
};

// A new model of one region whose one shell holds nothing but a lone vertex.
struct model *new_piece(struct shell **s) {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    return m;
}

}  // namespace

void _ged_nmg_internal(struct rt_db_internal *ip, struct model *m) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_minor_type = ID_NMG;
    ip->idb_functab = &OBJ[ID_NMG];
    ip->idb_ptr = m;
}

int ged_fracture_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1 || argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "nmg_solid [prefix]");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }

    zu_vls_printf(gedp->ged_result, "fracture:");
    for (int i = 0; i < argc; i++) zu_vls_printf(gedp->ged_result, " %s", argv[i]);
    zu_vls_printf(gedp->ged_result, "\n");

    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_db_get_internal() error\n");
        return GED_ERROR;
    }
    if (intern.idb_type != ID_NMG) {
        zu_vls_printf(gedp->ged_result, " is not an NMG solid!!\n");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    struct model *m = static_cast<struct model *>(intern.idb_ptr);
    NMG_CK_MODEL(m);

    size_t faces = 0, wires = 0, points = 0;
    nmg_count_shell_kids(m, &faces, &wires, &points);
    const size_t total = faces + wires + points;
    const int width = total ? static_cast<int>(std::log10(static_cast<double>(total))) + 1 : 1;
    zu_vls_printf(gedp->ged_result, "%zu = %d digits\n", total, width);

    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    Writer w{gedp, &wdbp->wdb_tol, piece_prefix(argv[argc - 1], width), width};
    int ret = GED_OK;
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            if (s->vu_p) {
                struct shell *ns;
                struct model *piece = new_piece(&ns);
                const struct vertex_g *vg = s->vu_p->v_p->vg_p;
                if (vg) nmg_vertex_gv(ns->vu_p->v_p, vg->coord);
                if ((ret = w.put(piece)) != GED_OK) goto done;
                continue;
            }
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                if (fu->orientation != OT_SAME) continue;
                struct shell *ns;
                struct model *piece = new_piece(&ns);
                nmg_dup_face(fu, ns);
                if ((ret = w.put(piece)) != GED_OK) goto done;
            }
        }
    }
done:
    rt_db_free_internal(&intern);
    return ret;
}
