// The default key point of an object: one point of the primitive's own record, chosen by its
// kind, placed by the caller's matrix.

#include <geocmd/ged.h>
#include <geocmd/keypoint.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/grip.h>
#include <tracer/prim/half.h>
#include <tracer/prim/hf.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/poly.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/prim/vol.h>
#include <tracer/wdb.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/magic.h>
#include <zu/vls.h>

namespace {

// The point of the first vertexuse of a loopuse: its first edgeuse's, or its own lone one.
const struct vertexuse *loopuse_first_vu(const struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    const struct zu_list *head = &lu->down_hd;
    if (head->forw == nullptr) return nullptr;
    // The list below a loopuse holds either one vertexuse or a ring of edgeuses. The magic number
    // at the start of the first node tells which, so it must be read before any cast.
    const uint32_t magic = *reinterpret_cast<const uint32_t *>(head->forw);
    if (magic == NMG_VERTEXUSE_MAGIC) return reinterpret_cast<const struct vertexuse *>(head->forw);
    // An empty list links back to its own head, which is not an edgeuse and must not be cast to
    // one.
    if (head->forw == head) return nullptr;
    const auto *eu = reinterpret_cast<const struct edgeuse *>(head->forw);
    NMG_CK_EDGEUSE(eu);
    return eu->vu_p;
}

// The first vertex found in the model's first region's first shell; the origin when none.
void nmg_keypoint(point_t p, const struct model *m) {
    // Setting the origin first means that each early return below leaves a defined point.
    VSETALL(p, 0.0);
    NMG_CK_MODEL(m);
    if (ZU_LIST_IS_EMPTY(&m->r_hd)) return;
    const auto *r = reinterpret_cast<const struct nmgregion *>(m->r_hd.forw);
    NMG_CK_REGION(r);
    if (ZU_LIST_IS_EMPTY(&r->s_hd)) return;
    const auto *s = reinterpret_cast<const struct shell *>(r->s_hd.forw);
    NMG_CK_SHELL(s);
    // The first kind of content present decides: faces, then loose loops, loose edges and a lone
    // vertex. A first face without loops leaves vu null, and the search does not go on to the
    // loose loops.
    const struct vertexuse *vu = nullptr;
    if (!ZU_LIST_IS_EMPTY(&s->fu_hd)) {
        const auto *fu = reinterpret_cast<const struct faceuse *>(s->fu_hd.forw);
        NMG_CK_FACEUSE(fu);
        if (!ZU_LIST_IS_EMPTY(&fu->lu_hd))
            vu = loopuse_first_vu(reinterpret_cast<const struct loopuse *>(fu->lu_hd.forw));
    } else if (!ZU_LIST_IS_EMPTY(&s->lu_hd)) {
        vu = loopuse_first_vu(reinterpret_cast<const struct loopuse *>(s->lu_hd.forw));
    } else if (!ZU_LIST_IS_EMPTY(&s->eu_hd)) {
        const auto *eu = reinterpret_cast<const struct edgeuse *>(s->eu_hd.forw);
        NMG_CK_EDGEUSE(eu);
        vu = eu->vu_p;
    } else {
        vu = s->vu_p;
    }
    // The shell may hold nothing that leads to a vertex.
    if (!vu) return;
    NMG_CK_VERTEXUSE(vu);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    // A vertex can exist without coordinates, in which case the origin stands.
    if (!v->vg_p) return;
    NMG_CK_VERTEX_G(v->vg_p);
    VMOVE(p, v->vg_p->coord);
}

// The first common point of three planes that lies inside every other plane; failing that the
// last common point found (the origin when there was none).
void arbn_keypoint(point_t p, const struct rt_arbn_internal *arbn, const struct zn_tol *tol) {
    VSETALL(p, 0.0);
    // Fewer than three planes form no triple, so the loops end at once and the origin stays.
    const size_t n = arbn->neqn;
    for (size_t i = 0; i < n; i++) {
        for (size_t j = i + 1; j < n; j++) {
            for (size_t k = j + 1; k < n; k++) {
                point_t pt;
                // Planes without a single common point, such as two parallel ones, are skipped.
                if (zg_make_pnt_3planes(pt, arbn->eqn[i], arbn->eqn[j], arbn->eqn[k]) < 0)
                    continue;
                // Stored before the inside test, so that the last meeting point remains as the
                // fallback if none passes.
                VMOVE(p, pt);
                bool inside = true;
                for (size_t l = 0; l < n && inside; l++) {
                    // The point lies on these three planes by construction, and testing them would
                    // only measure rounding error.
                    if (l == i || l == j || l == k) continue;
                    // A plane's normal points outward and W is its distance along that normal, so
                    // a positive difference means outside. For the plane (0, 0, 1, 1), the point
                    // (1, 1, 5) gives 5 - 1 = 4 and is rejected, while a point within the
                    // tolerance distance still passes.
                    if (VDOT(arbn->eqn[l], pt) - arbn->eqn[l][W] > tol->dist) inside = false;
                }
                // The first accepted corner ends the search, which otherwise tests every triple
                // against all the planes.
                if (inside) return;
            }
        }
    }
}

}  // namespace

// Fills rpt and returns 0 for a known kind of object; for any other it returns 1 and leaves rpt
// untouched. gedp may be null, which costs only the database's tolerance and the error text.
extern "C" int _ged_get_solid_keypoint(struct ged *gedp, point_t rpt,
                                       const struct rt_db_internal *ip, const mat_t mat) {
    // The third value is the square of the second, and the last is one minus the fourth; they have
    // to be changed in pairs.
    static const struct zn_tol kDefaultTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6,
                                              1 - 1e-6};
    const struct zn_tol *tol = &kDefaultTol;
    if (gedp && gedp->dbip) {
        // The open database's own tolerance replaces the default when a handle is available. Only
        // the ARBN case uses it.
        if (struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0)) tol = &wdbp->wdb_tol;
    }
    RT_CK_DB_INTERNAL(ip);

    point_t p;
    // Cases that find their record empty leave p alone, so the key point is then the origin moved
    // by mat.
    VSETALL(p, 0.0);
    switch (ip->idb_type) {
// Builds a whole case for kinds whose key point is a field of the record. The magic check comes
// before the field is read, and the braces give each case its own r.
#define V_OF(id, type, check, field)                      \
    case id: {                                            \
        const auto *r = static_cast<const type *>(ip->idb_ptr); \
        check(r);                                         \
        VMOVE(p, r->field);                               \
        break;                                            \
    }
        // Some kinds share a record type: REC uses the TGC record and SPH the ELL record. For ARB8
        // the point is the first corner, pt[0].
        V_OF(ID_TOR, struct rt_tor_internal, RT_TOR_CK_MAGIC, v)
        V_OF(ID_TGC, struct rt_tgc_internal, RT_TGC_CK_MAGIC, V)
        V_OF(ID_REC, struct rt_tgc_internal, RT_TGC_CK_MAGIC, V)
        V_OF(ID_ELL, struct rt_ell_internal, RT_ELL_CK_MAGIC, V)
        V_OF(ID_SPH, struct rt_ell_internal, RT_ELL_CK_MAGIC, V)
        V_OF(ID_PARTICLE, struct rt_part_internal, RT_PART_CK_MAGIC, part_V)
        V_OF(ID_RPC, struct rt_rpc_internal, RT_RPC_CK_MAGIC, V)
        V_OF(ID_RHC, struct rt_rhc_internal, RT_RHC_CK_MAGIC, V)
        V_OF(ID_EPA, struct rt_epa_internal, RT_EPA_CK_MAGIC, V)
        V_OF(ID_EHY, struct rt_ehy_internal, RT_EHY_CK_MAGIC, V)
        V_OF(ID_ETO, struct rt_eto_internal, RT_ETO_CK_MAGIC, V)
        V_OF(ID_GRIP, struct rt_grip_internal, RT_GRIP_CK_MAGIC, V)
        V_OF(ID_SKETCH, struct rt_sketch_internal, RT_SKETCH_CK_MAGIC, V)
        V_OF(ID_CLINE, struct rt_cline_internal, RT_CLINE_CK_MAGIC, V)
        V_OF(ID_SUPERELL, struct rt_superell_internal, RT_SUPERELL_CK_MAGIC, V)
        V_OF(ID_HYP, struct rt_hyp_internal, RT_HYP_CK_MAGIC, V)
        V_OF(ID_ANNOT, struct rt_annot_internal, RT_ANNOT_CK_MAGIC, V)
        V_OF(ID_ARB8, struct rt_arb_internal, RT_ARB_CK_MAGIC, pt[0])
        V_OF(ID_DATUM, struct rt_datum_internal, RT_DATUM_CK_MAGIC, V)
        V_OF(ID_HF, struct rt_hf_internal, RT_HF_CK_MAGIC, v)
#undef V_OF
        case ID_ARS: {
            const auto *ars = static_cast<const struct rt_ars_internal *>(ip->idb_ptr);
            RT_ARS_CK_MAGIC(ars);
            // The first three numbers of the first curve are its first point; a record without
            // curves leaves the origin.
            if (ars->ncurves > 0 && ars->curves && ars->curves[0]) VMOVE(p, ars->curves[0]);
            break;
        }
        case ID_HALF: {
            const auto *hlf = static_cast<const struct rt_half_internal *>(ip->idb_ptr);
            RT_HALF_CK_MAGIC(hlf);
            // The normal scaled by the distance gives a point on the bounding plane: N = (0, 0, 1)
            // with d = 5 gives (0, 0, 5).
            VSCALE(p, hlf->N, hlf->d);
            break;
        }
        case ID_POLY: {
            const auto *pg = static_cast<const struct rt_pg_internal *>(ip->idb_ptr);
            RT_PG_CK_MAGIC(pg);
            // verts starts with the x, y and z of the first vertex of the first polygon.
            if (pg->npoly > 0 && pg->polys && pg->polys[0].npts > 0) VMOVE(p, pg->polys[0].verts);
            break;
        }
        case ID_NMG:
            nmg_keypoint(p, static_cast<const struct model *>(ip->idb_ptr));
            break;
        case ID_EBM: {
            const auto *ebm = static_cast<const struct rt_ebm_internal *>(ip->idb_ptr);
            RT_EBM_CK_MAGIC(ebm);
            const point_t origin = {0.0, 0.0, 0.0};
            // The key point is where the record's matrix puts the local origin; mat is applied on
            // top of that at the end.
            MAT4X3PNT(p, ebm->mat, origin);
            break;
        }
        case ID_VOL: {
            const auto *vol = static_cast<const struct rt_vol_internal *>(ip->idb_ptr);
            RT_VOL_CK_MAGIC(vol);
            const point_t origin = {0.0, 0.0, 0.0};
            // As for EBM, the local origin is placed by the record's own matrix.
            MAT4X3PNT(p, vol->mat, origin);
            break;
        }
        case ID_ARBN: {
            const auto *arbn = static_cast<const struct rt_arbn_internal *>(ip->idb_ptr);
            RT_ARBN_CK_MAGIC(arbn);
            arbn_keypoint(p, arbn, tol);
            break;
        }
        case ID_PIPE: {
            const auto *pipe = static_cast<const struct rt_pipe_internal *>(ip->idb_ptr);
            RT_PIPE_CK_MAGIC(pipe);
            // A null link means that the list was never set up, so it is tested before the
            // emptiness check follows it.
            if (pipe->points.forw && !ZU_LIST_IS_EMPTY(&pipe->points)) {
                const auto *pp = reinterpret_cast<const struct wdb_pipe_pnt *>(pipe->points.forw);
                WDB_PIPESEG_CK(pp);
                VMOVE(p, pp->coord);
            }
            break;
        }
        case ID_DSP: {
            const auto *dsp = static_cast<const struct rt_dsp_internal *>(ip->idb_ptr);
            RT_DSP_CK_MAGIC(dsp);
            const point_t origin = {0.0, 0.0, 0.0};
            // dsp_stom takes solid coordinates to model space, so this gives the model position of
            // the map's own origin.
            MAT4X3PNT(p, dsp->dsp_stom, origin);
            break;
        }
        case ID_EXTRUDE: {
            const auto *ext = static_cast<const struct rt_extrude_internal *>(ip->idb_ptr);
            RT_EXTRUDE_CK_MAGIC(ext);
            // V is the answer when the sketch is absent or has no vertices.
            VMOVE(p, ext->V);
            const struct rt_sketch_internal *skt = ext->sketch;
            if (skt) {
                RT_SKETCH_CK_MAGIC(skt);
                // The first sketch vertex is lifted into space along u_vec and v_vec. With V = (1,
                // 0, 0), unit vectors along x and y and the vertex (2, 3), the point is (3, 3, 0).
                if (skt->vert_count > 0 && skt->verts)
                    VJOIN2(p, ext->V, skt->verts[0][0], ext->u_vec, skt->verts[0][1], ext->v_vec);
            }
            break;
        }
        case ID_BOT: {
            const auto *bot = static_cast<const struct rt_bot_internal *>(ip->idb_ptr);
            // vertices is a flat array of coordinates, so its first three numbers are the first
            // vertex.
            if (bot->num_vertices > 0 && bot->vertices) VMOVE(p, bot->vertices);
            break;
        }
        case ID_METABALL: {
            const auto *mb = static_cast<const struct rt_metaball_internal *>(ip->idb_ptr);
            RT_METABALL_CK_MAGIC(mb);
            // The first control point's position is used; a list that is empty or not set up
            // leaves the origin.
            if (mb->points.forw && !ZU_LIST_IS_EMPTY(&mb->points)) {
                const auto *pt = reinterpret_cast<const struct wdb_metaball_pnt *>(mb->points.forw);
                VMOVE(p, pt->position);
            }
            break;
        }
        default:
            if (gedp) zu_vls_printf(gedp->ged_result, "get_solid_keypoint: unrecognized solid type");
            return 1;
    }
    // rpt is written only here, after p is complete, so all the kinds get the caller's matrix in
    // the same way.
    MAT4X3PNT(rpt, mat, p);
    return 0;
}
