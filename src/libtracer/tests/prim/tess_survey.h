#pragma once
// Test helper: what an NMG region made by a tessellation holds — its distinct vertices, its faces
// by loop size, whether every planar face looks away from the region's centre, and the volume
// its faces enclose.

#include <topomesh/nmg.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/vmath.h>

#include <set>
#include <vector>

struct TessSurvey {
    size_t vertices = 0;
    std::multiset<int> face_sizes;
    bool outward = true;  // every planar OT_SAME face points away from the vertex centroid
    double volume = 0.0;  // by the divergence theorem over the OT_SAME loops
    size_t faces() const { return face_sizes.size(); }
};

template <class F>
inline void for_each_edge_loop(const nmgregion *r, F &&fn) {
    for (const zu_list *sp = r->s_hd.forw; sp != &r->s_hd; sp = sp->forw) {
        const auto *s = reinterpret_cast<const shell *>(sp);
        for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
            const auto *fu = reinterpret_cast<const faceuse *>(fp);
            if (fu->orientation != OT_SAME) continue;
            for (const zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
                const auto *lu = reinterpret_cast<const loopuse *>(lp);
                if (lu->down_hd.forw == &lu->down_hd || lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC)
                    continue;
                std::vector<const vertex *> loop;
                for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw)
                    loop.push_back(reinterpret_cast<const edgeuse *>(ep)->vu_p->v_p);
                fn(fu, loop);
            }
        }
    }
}

inline TessSurvey survey_region(const nmgregion *r) {
    TessSurvey out;
    std::set<const vertex *> verts;
    for_each_edge_loop(r, [&](const faceuse *, const std::vector<const vertex *> &loop) {
        verts.insert(loop.begin(), loop.end());
    });
    point_t centre = {0, 0, 0};
    for (const vertex *v : verts) VADD2(centre, centre, v->vg_p->coord);
    if (!verts.empty()) VSCALE(centre, centre, 1.0 / (double)verts.size());
    for_each_edge_loop(r, [&](const faceuse *fu, const std::vector<const vertex *> &loop) {
        out.face_sizes.insert((int)loop.size());
        for (size_t i = 1; i + 1 < loop.size(); i++) {
            vect_t c;
            VCROSS(c, loop[i]->vg_p->coord, loop[i + 1]->vg_p->coord);
            out.volume += VDOT(loop[0]->vg_p->coord, c) / 6.0;
        }
        const face *f = fu->f_p;
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
            vect_t n, d;
            VMOVE(n, f->g.plane_p->N);
            if (f->flip) VREVERSE(n, n);
            VSUB2(d, loop[0]->vg_p->coord, centre);
            if (VDOT(n, d) <= 0.0) out.outward = false;
        }
    });
    out.vertices = verts.size();
    return out;
}

// An object record over a primitive's own record, as an importer would leave it.
inline void wrap_record(rt_db_internal *ip, int id, void *rec) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_type = id;
    ip->idb_functab = &OBJ[id];
    ip->idb_ptr = rec;
}
