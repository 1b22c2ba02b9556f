// ARB8 preparation into outward face planes, and the slots that answer ray queries on a prepared
// ARB8: shot, vector shot, normal, curvature, texture coordinates, box classification, print,
// release and bounding box. A concave ARB8 is handed to the BoT primitive as a triangle mesh.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

#include "../in_plane_private.h"
#include "arb8_private.h"

namespace {

// The faces the builder takes, each by four stored positions in the order its points are taken.
struct BuildFace {
    const char *name;
    int pos[4];
};
constexpr BuildFace kBuildFaces[6] = {
    {"1234", {3, 2, 1, 0}}, {"8765", {4, 5, 6, 7}}, {"1485", {4, 7, 3, 0}},
    {"2673", {2, 6, 5, 1}}, {"1562", {1, 5, 4, 0}}, {"4378", {7, 6, 2, 3}},
};

// |sin| of the angle under which a point still counts as lying in a face's plane (about 0.5 deg).
constexpr double kInPlane = 0.0087;
// Direction cosines below this make a ray parallel to a plane.
constexpr double kParallel = SQRT_SMALL_FASTF;
// Squared distance under which points coincide when no instance is given.
constexpr double kDefaultTolSq = 2.5e-7;

// True when a ray parallel to the face plane `pe`, at signed distance dxbdn from it, is
// outside the solid.
bool parallel_outside(const fastf_t *pe, double dxbdn) {
    if (dxbdn > kParallel) return true;
    return dxbdn >= -kParallel && !rt_in_plane_counts_inside(pe);
}

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

void check_solid(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
}

void print_vect(const char *title, const fastf_t *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[0], v[1], v[2]);
}

bool holds(const int *list, int n, int v) {
    for (int i = 0; i < n; i++)
        if (list[i] == v) return true;
    return false;
}

// Widens the u range of the frame by p and, when with_v, the v range too (both measured from
// the origin before either moves; a move along U leaves the v measure unchanged).
void widen(arb_uv_frame *f, const point_t p, bool with_v) {
    vect_t d;
    VSUB2(d, p, f->UVorig);
    const double tu = VDOT(d, f->U);
    const double tv = VDOT(d, f->V);
    if (tu > f->Ulen) {
        f->Ulen = tu;
    } else if (tu < 0.0) {
        VJOIN1(f->UVorig, f->UVorig, tu, f->U);
        f->Ulen -= tu;
    }
    if (!with_v) return;
    if (tv > f->Vlen) {
        f->Vlen = tv;
    } else if (tv < 0.0) {
        VJOIN1(f->UVorig, f->UVorig, tv, f->V);
        f->Vlen -= tv;
    }
}

// True when the four stored points of every face of the builder's list lie in one plane.
bool arb_faces_coplanar(const rt_arb_internal *aip) {
    for (const BuildFace &bf : kBuildFaces) {
        point_t pts[4];
        for (int k = 0; k < 4; k++) VMOVE(pts[k], aip->pt[bf.pos[k]]);
        if (zg_coplanar_pts(pts, 4, &arb8::kStdTol) == 0) return false;
    }
    return true;
}

// The closed triangle mesh of a six-faced ARB8 whose outward face normals are `faces`: two
// triangles per face, split along the diagonal that keeps both facing outward where it can.
rt_bot_internal *concave_to_bot(const rt_arb_internal *aip, const arb_face_plane *faces,
                                int nfaces) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "arb bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_UNORIENTED;
    bot->bot_flags = 0;
    bot->num_vertices = 8;
    bot->vertices = static_cast<fastf_t *>(zu_malloc(8 * 3 * sizeof(fastf_t), "bot->vertices"));
    for (int i = 0; i < 8; i++) VMOVE(&bot->vertices[3 * i], aip->pt[i]);
    bot->num_faces = 2 * (size_t)nfaces;
    bot->faces = static_cast<int *>(zu_malloc(bot->num_faces * 3 * sizeof(int), "bot->faces"));

    for (int j = 0; j < nfaces; j++) {
        const int *k = kBuildFaces[j].pos;
        const fastf_t *n = faces[j].peqn;
        vect_t e1, e2, e3, c;
        VSUB2(e1, aip->pt[k[1]], aip->pt[k[0]]);
        VSUB2(e2, aip->pt[k[2]], aip->pt[k[0]]);
        VSUB2(e3, aip->pt[k[3]], aip->pt[k[0]]);
        VCROSS(c, e1, e2);
        const double g = VDOT(n, c);
        VCROSS(c, e2, e3);
        const double h = VDOT(n, c);
        int tri[6];
        if (g > 0.0 && h > 0.0) {
            const int t[6] = {k[0], k[1], k[2], k[0], k[2], k[3]};
            memcpy(tri, t, sizeof(tri));
        } else if (g < 0.0) {
            const int t[6] = {k[0], k[3], k[1], k[1], k[3], k[2]};
            memcpy(tri, t, sizeof(tri));
        } else {
            const int t[6] = {k[0], k[1], k[3], k[1], k[2], k[3]};
            memcpy(tri, t, sizeof(tri));
        }
        memcpy(&bot->faces[6 * j], tri, sizeof(tri));
    }
    return bot;
}

// Turns the solid into a BoT solid and prepares it as one; the BoT preparation keeps its own
// copy of the mesh, so the mesh record is released afterwards whatever the result.
int prep_as_bot(soltab *stp, const rt_arb_internal *aip, rt_i *rtip) {
    auto *asp = static_cast<arb_specific *>(stp->st_specific);
    rt_bot_internal *bot = concave_to_bot(aip, asp->arb_face, asp->nfaces);

    stp->st_id = ID_BOT;
    stp->st_meth = &OBJ[ID_BOT];
    rt_arb_free(stp);

    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = bot;
    const int ret = rt_obj_prep(stp, &intern, rtip);
    rt_db_free_internal(&intern);
    return ret;
}

}  // namespace

extern "C" int arb_make_faces(struct arb_face_work *work, const struct rt_arb_internal *aip,
                              const char *label) {
    RT_ARB_CK_MAGIC(aip);
    const bool uv = work->uv_wanted != 0;

    VSETALL(work->center, 0.0);
    for (int i = 0; i < 8; i++) VADD2(work->center, work->center, aip->pt[i]);
    VSCALE(work->center, work->center, 0.125);

    int eq[8];
    arb_equiv_map(aip, eq, work->tol_sq);
    if (rt_debug & RT_DEBUG_ARB8)
        zu_log("arb(%s) equiv_pts[] = %d %d %d %d %d %d %d %d\n", label, eq[0], eq[1], eq[2], eq[3],
               eq[4], eq[5], eq[6], eq[7]);

    work->nfaces = 0;
    for (int f = 0; f < 6; f++) {
        // Each face is built into the next free slot; a dropped face leaves the slot free.
        const int slot = work->nfaces;
        int *list = work->pts[slot];
        arb_face_plane *face = &work->faces[slot];
        arb_uv_frame *fr = &work->frames[slot];
        memset(face, 0, sizeof(*face));
        memset(fr, 0, sizeof(*fr));
        work->flipped[slot] = 0;
        vect_t nrm = {0.0, 0.0, 0.0};
        int npts = 0;

        for (int j = 0; j < 4; j++) {
            const int pos = kBuildFaces[f].pos[j];
            const int e = eq[pos];
            if (rt_debug & RT_DEBUG_ARB8)
                zu_log("face %d, j=%d, npts=%d, orig_vert=%d, vert=%d\n", f, j, npts, pos, e);
            if (holds(list, npts, e)) continue;
            const fastf_t *p = aip->pt[e];
            vect_t d;
            VSUB2(d, p, face->A);
            switch (npts) {
                case 0:
                    VMOVE(face->A, p);
                    if (uv) VMOVE(fr->UVorig, p);
                    break;
                case 1:
                    VMOVE(fr->U, d);
                    fr->Ulen = MAGNITUDE(d);
                    if (fr->Ulen < SMALL_FASTF) continue;
                    VSCALE(fr->U, fr->U, 1.0 / fr->Ulen);
                    break;
                case 2: {
                    VCROSS(nrm, fr->U, d);
                    const double len = MAGNITUDE(nrm);
                    if (len < kInPlane) continue;  // too close to the line of the first two
                    VSCALE(nrm, nrm, 1.0 / len);
                    if (uv) {
                        VCROSS(fr->V, nrm, fr->U);
                        VUNITIZE(fr->V);
                        if (VDOT(d, fr->V) < 0.0) VREVERSE(fr->V, fr->V);
                        fr->Vlen = VDOT(d, fr->V);
                        widen(fr, p, false);
                    }
                    vect_t out;
                    VSUB2(out, face->A, work->center);
                    if (VDOT(nrm, out) < 0.0) {
                        VREVERSE(nrm, nrm);
                        work->flipped[slot] = 1;
                    }
                    VMOVE(face->peqn, nrm);
                    face->peqn[3] = VDOT(nrm, face->A);
                    break;
                }
                default: {
                    if (uv) widen(fr, p, true);
                    VUNITIZE(d);
                    const double dot = VDOT(nrm, d);
                    if (fabs(dot) >= kInPlane)
                        zu_log("arb(%s): face %s[%d] non-planar, dot=%g\n", label,
                               kBuildFaces[f].name, 3, dot);
                    break;
                }
            }
            list[npts++] = e;
        }

        if (npts < 3) continue;

        if (npts == 3) {
            // A point skipped as too close to the line of the first two may still lie in the
            // plane: only the first position not yet used is tried.
            for (int j = 0; j < 4; j++) {
                const int e = eq[kBuildFaces[f].pos[j]];
                if (holds(list, npts, e)) continue;
                vect_t d;
                VSUB2(d, aip->pt[e], face->A);
                if (MAGNITUDE(d) > SMALL_FASTF) {
                    VUNITIZE(d);
                    if (fabs(VDOT(nrm, d)) < kInPlane) {
                        // Keep the face's order: rebuild the list along the face's positions.
                        int old[3] = {list[0], list[1], list[2]};
                        int n = 0;
                        for (int m = 0; m < 4; m++) {
                            const int v = eq[kBuildFaces[f].pos[m]];
                            if ((v == e || holds(old, 3, v)) && !holds(list, n, v)) list[n++] = v;
                        }
                        npts = n;
                    }
                }
                break;
            }
        }

        if (uv) {
            VSCALE(fr->U, fr->U, 1.0 / fr->Ulen);
            VSCALE(fr->V, fr->V, 1.0 / fr->Vlen);
            fr->Ulen = 1.0 / fr->Ulen;
            fr->Vlen = 1.0 / fr->Vlen;
        }
        work->npts[slot] = npts;
        work->nfaces++;
    }

    if (work->nfaces < 4) {
        zu_log("arb(%s):  only %d faces present\n", label, work->nfaces);
        return -1;
    }
    return 0;
}

extern "C" int arb_setup(struct soltab *stp, struct rt_arb_internal *aip, struct rt_i *rtip,
                         int uv_wanted) {
    check_solid(stp);
    RT_ARB_CK_MAGIC(aip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");

    arb_face_work work;
    memset(&work, 0, sizeof(work));
    work.tol_sq = rtip ? rtip->rti_tol.dist_sq : kDefaultTolSq;
    work.uv_wanted = uv_wanted;
    if (arb_make_faces(&work, aip, "(prep)") < 0) return -2;

    auto *asp = static_cast<arb_specific *>(stp->st_specific);
    if (asp && uv_wanted) {
        // Frames for a solid already prepared: its faces, box and radii stay as they are (other
        // threads may be reading them); the frames must belong to the same faces.
        if (asp->nfaces != work.nfaces) return -2;
        auto *opt = static_cast<arb_uv_frame *>(
            zu_malloc(sizeof(arb_uv_frame) * (size_t)work.nfaces, "arb_opt"));
        memcpy(opt, work.frames, sizeof(arb_uv_frame) * (size_t)work.nfaces);
        arb_uv_frame *old = __atomic_exchange_n(&asp->arb_opt, opt, __ATOMIC_ACQ_REL);
        if (old) zu_free(old, "arb_opt");
        return 0;
    }

    if (!asp) {
        asp = static_cast<arb_specific *>(zu_calloc(1, sizeof(arb_specific), "arb_specific"));
        stp->st_specific = asp;
    }
    asp->nfaces = work.nfaces;
    memcpy(asp->arb_face, work.faces, sizeof(arb_face_plane) * (size_t)work.nfaces);
    if (asp->arb_opt) zu_free(asp->arb_opt, "arb_opt");
    asp->arb_opt = nullptr;
    if (uv_wanted) {
        asp->arb_opt = static_cast<arb_uv_frame *>(
            zu_malloc(sizeof(arb_uv_frame) * (size_t)work.nfaces, "arb_opt"));
        memcpy(asp->arb_opt, work.frames, sizeof(arb_uv_frame) * (size_t)work.nfaces);
    }

    if (work.nfaces == 6) {
        if (arb_is_concave(aip, rtip ? &rtip->rti_tol : nullptr)) {
            if (rt_debug & RT_DEBUG_ARB8) {
                zu_log("ARB8(%s) IS CONCAVE\n", solid_name(stp));
                rt_arb_print(stp);
            }
            return prep_as_bot(stp, aip, rtip);
        }
        if ((rt_debug & RT_DEBUG_ARB8) && !arb_faces_coplanar(aip))
            zu_log("ARB8(%s) IS NON-PLANAR\n", solid_name(stp));
    }

    // Bounding volume of the eight points, grown from the box the caller set.
    for (int i = 0; i < 8; i++) VMINMAX(stp->st_min, stp->st_max, aip->pt[i]);
    vect_t half;
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    stp->st_aradius = fmax(half[0], fmax(half[1], half[2]));
    stp->st_bradius = MAGNITUDE(half);
    return 0;
}

extern "C" int rt_arb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    return arb_setup(stp, aip, rtip, 0);
}

extern "C" int rt_arb_shoot(struct soltab *stp, struct xray *rp, struct application *ap,
                            struct seg *seghead) {
    auto *asp = static_cast<const arb_specific *>(stp->st_specific);
    const bool debug = (rt_debug & RT_DEBUG_ARB8) != 0;
    if (debug)
        zu_log("\n\n------------\n arb: ray point %g %g %g -> %g %g %g\n", rp->r_pt[0], rp->r_pt[1],
               rp->r_pt[2], rp->r_dir[0], rp->r_dir[1], rp->r_dir[2]);

    // The segment runs from the last plane the ray enters to the first one it leaves.
    double in = -INFINITY, out = INFINITY;
    int iplane = -1, oplane = -1;
    const int nfaces = asp ? asp->nfaces : 0;
    for (int j = nfaces - 1; j >= 0; j--) {
        const fastf_t *pe = asp->arb_face[j].peqn;
        const double cosine = VDOT(pe, rp->r_dir);
        const double dxbdn = VDOT(pe, rp->r_pt) - pe[3];
        const double dn = -cosine;
        const double s = dxbdn / dn;
        if (debug) {
            fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "arb: Plane Equation", pe[0], pe[1],
                    pe[2], pe[3]);
            zu_log("arb: dn=%g dxbdn=%g s=%g\n", dn, dxbdn, s);
        }
        if (cosine > kParallel) {
            if (s < out) {
                out = s;
                oplane = j;
            }
        } else if (cosine < -kParallel) {
            if (s > in) {
                in = s;
                iplane = j;
            }
        } else if (parallel_outside(pe, dxbdn)) {
            return 0;  // parallel to the plane and outside it
        }
        if (in > out) return 0;
    }

    if (nfaces < 1 || iplane == -1 || oplane == -1) {
        zu_log("rt_arb_shoot(%s): 1 hit => MISS\n", solid_name(stp));
        return 0;
    }
    if (out >= INFINITY || in >= out) return 0;
    if (!seghead) return 2;

    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_stp = stp;
    segp->seg_in.hit_dist = in;
    segp->seg_in.hit_surfno = iplane;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = oplane;
    zu_list_insert(&seghead->l, &segp->l);
    ZU_ASSERT(seghead->l.back != NULL);
    return 2;
}

extern "C" void rt_arb_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                             struct application *ap) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");

    for (int i = 0; i < n; i++) {
        segp[i].seg_stp = stp[i];
        segp[i].seg_in.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_out.hit_magic = RT_HIT_MAGIC;
        segp[i].seg_in.hit_dist = -INFINITY;
        segp[i].seg_out.hit_dist = INFINITY;
        segp[i].seg_in.hit_surfno = -1;
        segp[i].seg_out.hit_surfno = -1;
        if (!rp[i]) segp[i].seg_stp = nullptr;  // no ray, no segment
    }

    // Face by face over all rays still in play; a parallel ray outside a plane, or an empty
    // interval, drops the ray.
    for (int j = 0; j < 6; j++) {
        for (int i = 0; i < n; i++) {
            if (!stp[i] || !segp[i].seg_stp) continue;
            auto *asp = static_cast<const arb_specific *>(stp[i]->st_specific);
            if (!asp || asp->nfaces <= j) continue;
            const fastf_t *pe = asp->arb_face[j].peqn;
            const double cosine = VDOT(pe, rp[i]->r_dir);
            const double dxbdn = VDOT(pe, rp[i]->r_pt) - pe[3];
            const double s = dxbdn / -cosine;
            hit *hin = &segp[i].seg_in;
            hit *hout = &segp[i].seg_out;
            if (cosine > kParallel) {
                if (s < hout->hit_dist) {
                    hout->hit_dist = s;
                    hout->hit_surfno = j;
                }
            } else if (cosine < -kParallel) {
                if (s > hin->hit_dist) {
                    hin->hit_dist = s;
                    hin->hit_surfno = j;
                }
            } else if (parallel_outside(pe, dxbdn)) {
                segp[i].seg_stp = nullptr;
                continue;
            }
            if (hin->hit_dist > hout->hit_dist) segp[i].seg_stp = nullptr;
        }
    }

    for (int i = 0; i < n; i++) {
        if (!segp[i].seg_stp) continue;
        const hit &hin = segp[i].seg_in;
        const hit &hout = segp[i].seg_out;
        if (hin.hit_surfno == -1 || hout.hit_surfno == -1 || hin.hit_dist >= hout.hit_dist ||
            hout.hit_dist >= INFINITY)
            segp[i].seg_stp = nullptr;
    }
}

extern "C" void rt_arb_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    auto *asp = static_cast<const arb_specific *>(stp->st_specific);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const int f = hitp->hit_surfno;
    if (!asp || f < 0 || f >= asp->nfaces) {
        zu_log("rt_arb_norm(%s): hit_surfno=%d?\n", solid_name(stp), f);
        VSETALL(hitp->hit_normal, 0.0);
        return;
    }
    VMOVE(hitp->hit_normal, asp->arb_face[f].peqn);
}

extern "C" void rt_arb_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (stp) check_solid(stp);
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = 0.0;
    cvp->c2 = 0.0;
}

extern "C" void rt_arb_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp) {
    auto *asp = static_cast<arb_specific *>(stp->st_specific);
    const arb_uv_frame *opt = asp ? __atomic_load_n(&asp->arb_opt, __ATOMIC_ACQUIRE) : nullptr;

    if (!opt) {
        // The frames are built once, on the first texture query, from the stored object.
        rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        const bool have_db = stp->st_dp && stp->st_rtip && stp->st_rtip->rti_db;
        const int id =
            have_db ? rt_db_get_internal(&intern, stp->st_dp, stp->st_rtip->rti_db, stp->st_matp)
                    : -1;
        if (id != ID_ARB8) {
            zu_log("rt_arb_uv(%s) rt_db_get_internal failure\n", solid_name(stp));
            if (id >= 0) rt_db_free_internal(&intern);
            return;
        }
        auto *aip = static_cast<rt_arb_internal *>(intern.idb_ptr);
        int ret = 0;
        zu_semaphore_acquire(RT_SEM_MODEL);  // one thread builds the frames
        asp = static_cast<arb_specific *>(stp->st_specific);
        if (!asp || !asp->arb_opt) ret = arb_setup(stp, aip, stp->st_rtip, 1);
        asp = static_cast<arb_specific *>(stp->st_specific);
        zu_semaphore_release(RT_SEM_MODEL);
        rt_db_free_internal(&intern);

        opt = asp ? __atomic_load_n(&asp->arb_opt, __ATOMIC_ACQUIRE) : nullptr;
        if (ret != 0 || !opt) {
            zu_log("rt_arb_uv(%s) dynamic setup failure st_specific=%p, optp=%p\n", solid_name(stp),
                   (void *)asp, (const void *)opt);
            return;
        }
        if (rt_debug & RT_DEBUG_SOLIDS) rt_pr_soltab(stp);
    }

    const int f = hitp->hit_surfno;
    if (f < 0 || f >= asp->nfaces) {
        zu_log("rt_arb_uv(%s): hit_surfno=%d?\n", solid_name(stp), f);
        return;
    }
    const arb_uv_frame *fr = &opt[f];
    vect_t rel;
    VSUB2(rel, hitp->hit_point, fr->UVorig);
    uvp->uv_u = VDOT(rel, fr->U);
    uvp->uv_v = 1.0 - VDOT(rel, fr->V);
    if (uvp->uv_u < 0.0 || uvp->uv_u > 1.0 || uvp->uv_v < 0.0 || uvp->uv_v > 1.0) {
        zu_log("arb_uv: bad uv=%g, %g\n", uvp->uv_u, uvp->uv_v);
        if (uvp->uv_u < 0.0) uvp->uv_u = -uvp->uv_u;
        if (uvp->uv_v < 0.0) uvp->uv_v = -uvp->uv_v;
    }

    // Footprint of the beam on the face, never smaller than the beam radius in face units.
    uvp->uv_du = uvp->uv_dv = 0.0;
    if (!ap) return;
    const double r = ap->a_rbeam + hitp->hit_dist * ap->a_diverge;
    const fastf_t *nrm = asp->arb_face[f].peqn;
    const double c = -VDOT(nrm, ap->a_ray.r_dir);
    vect_t w;
    VREVERSE(w, ap->a_ray.r_dir);
    VJOIN1(w, w, -c, nrm);
    VUNITIZE(w);
    if (c != 0.0) {
        uvp->uv_du = fabs(r * VDOT(w, fr->U) / c);
        uvp->uv_dv = fabs(r * VDOT(w, fr->V) / c);
    }
    if (uvp->uv_du < r * fr->Ulen) uvp->uv_du = r * fr->Ulen;
    if (uvp->uv_dv < r * fr->Vlen) uvp->uv_dv = r * fr->Vlen;
}

extern "C" int rt_arb_classify(const struct soltab *stp, const vect_t min, const vect_t max,
                               const struct zn_tol *tol) {
    auto *asp = static_cast<const arb_specific *>(stp->st_specific);
    if (!asp) {
        zu_log("arb(%s): no faces\n", solid_name(stp));
        return 0;
    }
    // Every face plane passes through a vertex inside the solid's bounding box, so a box that
    // holds that bounding box cannot lie wholly outside any face (beyond a tolerance >= 0).
    if (tol->dist >= 0 && stp->st_min[X] >= min[X] && stp->st_min[Y] >= min[Y] && stp->st_min[Z] >= min[Z] &&
        stp->st_max[X] <= max[X] && stp->st_max[Y] <= max[Y] && stp->st_max[Z] <= max[Z])
        return 0;
    for (int i = 0; i < asp->nfaces; i++)
        if (zg_hlf_class(asp->arb_face[i].peqn, min, max, tol) == ZG_CLASSIFY_OUTSIDE)
            return ZG_CLASSIFY_OUTSIDE;
    return 0;
}

extern "C" void rt_arb_free(struct soltab *stp) {
    auto *asp = static_cast<arb_specific *>(stp->st_specific);
    if (!asp) return;
    if (asp->arb_opt) zu_free(asp->arb_opt, "arb_opt");
    zu_free(asp, "arb_specific");
    stp->st_specific = nullptr;
}

extern "C" void rt_arb_print(const struct soltab *stp) {
    auto *asp = static_cast<const arb_specific *>(stp->st_specific);
    if (!asp) {
        zu_log("arb(%s):  no faces\n", solid_name(stp));
        return;
    }
    zu_log("%d faces:\n", asp->nfaces);
    for (int i = 0; i < asp->nfaces; i++) {
        const arb_face_plane *f = &asp->arb_face[i];
        print_vect("A", f->A);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "Peqn", f->peqn[0], f->peqn[1], f->peqn[2],
                f->peqn[3]);
        if (asp->arb_opt) {
            const arb_uv_frame *o = &asp->arb_opt[i];
            print_vect("UVorig", o->UVorig);
            print_vect("U", o->U);
            print_vect("V", o->V);
            zu_log("Ulen = %g, Vlen = %g\n", o->Ulen, o->Vlen);
        }
    }
}

extern "C" int rt_arb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (int i = 0; i < 8; i++) VMINMAX(*min, *max, aip->pt[i]);
    return 0;
}
