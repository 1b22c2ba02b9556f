// Services around the B-rep object: plate mode and its attributes, control-vertex selections,
// booleans of two B-rep objects and the validity report.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <vector>

#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/brep_debug.h>

#include "brep_private.h"

// Reads plate-mode attributes, finds and moves control vertices, combines two B-reps and reports
// validity. A selection query yields a set of one-vertex selections, which the translation step
// applies to the B-rep in place and the set's own free function releases. A boolean instead builds
// a new B-rep and hands it to the output record. The B-rep pointer in a record may be null, so
// each service tests it before use.
void rt_brep_plate_mode_getvals(double *thickness, int *nocos, const struct rt_db_internal *ip) {
    if (!thickness || !nocos || !ip) return;
    *thickness = 0.0;
    *nocos = 0;
    // A store without its magic number has not been set up, so the lookups are skipped and both
    // defaults of 0 stand.
    if (ip->idb_attrs.magic != ZU_AVS_MAGIC) return;
    if (const char *value = zu_avs_get(&ip->idb_attrs, "_plate_mode_thickness")) {
        char *end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
        // would otherwise reject a good value.
        errno = 0;
        // "-2.5" gives 2.5 because the sign is dropped below, while "2.5mm" stops at the m and is
        // ignored.
        const double t = strtod(value, &end);
        // Trailing characters or a value out of range leave the thickness 0.
        if (errno != ERANGE && end && *end == '\0') *thickness = fabs(t);
    }
    // A missing attribute counts as off, and so does any text other than exactly "1", such as
    // "yes".
    const char *value = zu_avs_get(&ip->idb_attrs, "_plate_mode_nocos");
    if (zu_strcmp(value ? value : "", "1") == 0) *nocos = 1;
}

bool brep_prim::plate_mode_applies(const struct rt_db_internal *ip, const ON_Brep *brep) {
    // Plate mode is for a valid B-rep that does not enclose a volume. Validity is tested first, so
    // IsSolid is asked only of a sound structure.
    return ip && ip->idb_type == ID_BREP && brep && brep->IsValid(nullptr) && !brep->IsSolid();
}

int rt_brep_plate_mode(const struct rt_db_internal *ip) {
    if (!ip) return 0;
    RT_CK_DB_INTERNAL(ip);
    // The type is tested before the cast, since idb_ptr of another object type points to a
    // different structure.
    if (ip->idb_type != ID_BREP || !ip->idb_ptr) return 0;
    const auto *bip = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    return brep_prim::plate_mode_applies(ip, bip->brep) ? 1 : 0;
}

// Selections ---------------------------------------------------------------------------------------

void rt_brep_free_selection(struct rt_selection *selection) {
    if (!selection) return;
    auto *obj = static_cast<rt_brep_selection *>(selection->obj);
    // A selection without an object is accepted. The cvs array goes first, because obj holds the
    // only pointer to it here.
    if (obj) {
        zu_free(obj->cvs, "brep selection cvs");
        zu_free(obj, "brep selection");
    }
    zu_free(selection, "rt_selection");
}

// Returns the control vertices closest to the query line, nearest to its start point first, as a
// set the caller must release. The result is null without a B-rep or faces, but an empty set when
// no face has a NURBS surface.
struct rt_selection_set *rt_brep_find_selections(const struct rt_db_internal *ip,
                                                 const struct rt_selection_query *query) {
    RT_CK_DB_INTERNAL(ip);
    const auto *bip = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    // Preparation may have taken the B-rep over.
    const ON_Brep *brep = bip->brep;
    if (!brep || brep->m_F.Count() == 0) return nullptr;

    std::vector<rt_brep_selectable_cv> candidates;
    double best = INFINITY;
    for (int fi = 0; fi < brep->m_F.Count(); ++fi) {
        // Candidates carry the face index, not the surface index, so two faces on one surface each
        // contribute their own entries.
        const ON_NurbsSurface *ns = ON_NurbsSurface::Cast(brep->m_F[fi].SurfaceOf());
        if (!ns) continue;
        for (int i = 0; i < ns->CVCount(0); ++i) {
            for (int j = 0; j < ns->CVCount(1); ++j) {
                const double *cv = ns->CV(i, j);
                point_t p;
                VSET(p, cv[0], cv[1], cv[2]);
                rt_brep_selectable_cv c;
                c.face = fi;
                c.i = i;
                c.j = j;
                // Both distances stay squared; they are only compared, so no root is needed.
                c.start_dist = DIST_PNT_PNT_SQ(p, query->start);
                c.line_dist = zg_distsq_line3_pnt3(query->start, query->dir, p);
                best = std::min(best, c.line_dist);
                candidates.push_back(c);
            }
        }
    }
    std::vector<rt_brep_selectable_cv> kept;
    // Ties with the smallest distance stay, compared exactly and without tolerance: 4, 1, 1 keeps
    // the last two. Coincident vertices on neighbouring faces can therefore all be returned.
    for (const auto &c : candidates)
        if (!(c.line_dist > best)) kept.push_back(c);
    // Stable, so vertices equally far from the start keep their face, i, j order and the result is
    // repeatable.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const rt_brep_selectable_cv &a, const rt_brep_selectable_cv &b) {
                         return a.start_dist < b.start_dist;
                     });

    auto *set = static_cast<rt_selection_set *>(zu_calloc(1, sizeof(rt_selection_set), "rt_selection_set"));
    zu_ptbl_init(&set->selections, 8, "brep selections");
    // The set carries the matching release function, since each selection owns nested allocations.
    set->free_selection = rt_brep_free_selection;
    for (const auto &c : kept) {
        auto *obj = static_cast<rt_brep_selection *>(zu_calloc(1, sizeof(rt_brep_selection), "brep selection"));
        // Each kept vertex becomes a selection of its own, although processing accepts several per
        // selection.
        obj->count = 1;
        obj->cvs = static_cast<rt_brep_cv_index *>(zu_calloc(1, sizeof(rt_brep_cv_index), "brep selection cvs"));
        obj->cvs[0].face = c.face;
        obj->cvs[0].i = c.i;
        obj->cvs[0].j = c.j;
        auto *sel = static_cast<rt_selection *>(zu_calloc(1, sizeof(rt_selection), "rt_selection"));
        sel->obj = obj;
        zu_ptbl_ins(&set->selections, sel);
    }
    return set;
}

int rt_brep_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                              const struct rt_selection *selection,
                              const struct rt_selection_operation *op) {
    (void)dbip;
    if (!op) return -1;
    // A no-op succeeds before the object or the selection is looked at.
    if (op->type == RT_SELECTION_NOP) return 0;
    if (op->type != RT_SELECTION_TRANSLATION) return -1;
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    if (!bip->brep || !selection || !selection->obj) return -1;
    const auto *obj = static_cast<const rt_brep_selection *>(selection->obj);
    if (obj->count == 0 || !obj->cvs) return -1;
    ON_Brep *brep = bip->brep;
    // Vertices are moved one by one and the first failure ends the loop, so those already moved
    // stay moved when an error is returned.
    for (size_t k = 0; k < obj->count; ++k) {
        const rt_brep_cv_index &cv = obj->cvs[k];
        if (cv.face < 0 || cv.face >= brep->m_F.Count()) {
            zu_log("%d is not a valid face index\n", cv.face);
            return -1;
        }
        // The selection names a face while the translation wants a surface, so m_si maps between
        // them. The offsets are passed on without unit conversion.
        const int ret = brep_translate_scv(brep, brep->m_F[cv.face].m_si, cv.i, cv.j, op->translation.dx,
                                           op->translation.dy, op->translation.dz);
        if (ret < 0) return ret;
    }
    return 0;
}

// Booleans and validity ------------------------------------------------------------------------------

int rt_brep_boolean(struct rt_db_internal *out, const struct rt_db_internal *ip1,
                    const struct rt_db_internal *ip2, char operation) {
    RT_CK_DB_INTERNAL(ip1);
    RT_CK_DB_INTERNAL(ip2);
    const auto *b1 = static_cast<const rt_brep_internal *>(ip1->idb_ptr);
    const auto *b2 = static_cast<const rt_brep_internal *>(ip2->idb_ptr);
    RT_BREP_CK_MAGIC(b1);
    RT_BREP_CK_MAGIC(b2);
    int op;
    // An unknown letter returns before anything is allocated. Operand order matters for '-'.
    switch (operation) {
        case 'u': op = 0; break;
        case '+': op = 1; break;
        case '-': op = 2; break;
        default: return -1;
    }
    if (!b1->brep || !b2->brep) return -1;
    // This function owns the result until it is handed to the new record, so the failure path must
    // delete it.
    ON_Brep *result = ON_Brep::New();
    const int ret = ON_Boolean(result, b1->brep, b2->brep, op);
    if (ret < 0) {
        delete result;
        return ret;
    }
    // Reached only on success, so a failed boolean leaves out untouched. It must precede attach,
    // or it would wipe the attached record.
    RT_DB_INTERNAL_INIT(out);
    brep_prim::attach(out, brep_prim::new_record(result));
    return 0;
}

int rt_brep_valid(struct zu_vls *msg, const struct rt_db_internal *ip, int flags) {
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_BREP) {
        if (msg) zu_vls_printf(msg, "Object is not a brep.\n");
        return 0;
    }
    const auto *bip = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    // Tested before the magic check so that a missing object is reported as a message with result
    // 0.
    if (!bip || !bip->brep) {
        if (msg) zu_vls_printf(msg, "Error: No ON_Brep object present.\n");
        return 0;
    }
    RT_BREP_CK_MAGIC(bip);
    // Flags of 0 ask for the default checks; otherwise bit 1 enables this one, so 3 runs it and 2
    // skips it.
    if (flags == 0 || (flags & 1)) {
        // The detailed findings go to stderr, while msg receives just the verdict.
        ON_TextLog log(stderr);
        if (!bip->brep->IsValid(&log)) {
            if (msg) zu_vls_printf(msg, "brep NOT valid\n");
            return 0;
        }
    }
    if (msg) zu_vls_printf(msg, "\nbrep is valid\n");
    return 1;
}
