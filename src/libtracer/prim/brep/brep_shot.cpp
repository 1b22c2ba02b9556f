// B-rep preparation and ray intersection: one box tree per face under a common root, Newton
// root search on the leaves a ray crosses, trim classification, clean-up of the hit list and
// segments for solids and plates; the preparation-cache record of the trees.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

#include <nurbsolid/surface_services.h>
#include <nurbsolid/surface_tree.h>
#include <nurbsolid/tree_cache.h>

#include "brep_private.h"

// The per-face trees a prepared record owns: built ones, or ones read back from the cache.
struct brep_trees {
    // The root's children and the faces' m_face_user pointers refer to these trees without owning
    // them, so the trees must last as long as the record is shot at.
    std::vector<std::unique_ptr<zarvik::SurfaceTree>> built;
    std::vector<zarvik::CachedFaceTrees> cached;
};

namespace {

constexpr double kTrimTol = 0.005;       // trim classification and closeness to an edge
constexpr double kGrazingCos = 1.7453e-5;  // |normal . direction| below this grazes
constexpr double kConverged = 1e-7;      // Newton residual of a root
constexpr double kSameRoot = 1.0 / (1 << 23);  // 2^-23

// Clean hits lie inside the trims and away from them, near hits inside but within kTrimTol, near
// misses outside but within it. CRACK_HIT is given only by the clean-up, to a hit that stands for
// a crossing at an edge.
enum HitKind { CLEAN_HIT = 0, NEAR_HIT = 2, NEAR_MISS = 3, CRACK_HIT = 4 };

struct brep_hit {
    const ON_BrepFace *face;
    double dist;
    ON_3dPoint origin;
    ON_3dPoint point;
    ON_3dVector normal;
    ON_2dPoint uv;
    bool trimmed;
    bool close_to_edge;
    bool oob;
    int kind;
    int direction;  // 0 entering, 1 leaving
    // Face on the other side of the closest trim, or -99 when none was found, which matches no
    // face index.
    int adj_face;
    const zarvik::BBNode *leaf;
};

using HitList = std::list<brep_hit>;

brep_specific *specific_of(const struct soltab *stp) {
    return static_cast<brep_specific *>(stp->st_specific);
}

// Zeroed memory matters: solid and plate mode start off, and the null pointers let delete_specific
// release a record that preparation left half filled.
brep_specific *new_specific() {
    auto *bs = static_cast<brep_specific *>(zu_calloc(1, sizeof(brep_specific), "brep_specific_new"));
    return bs;
}

// Releases the trees, root and B-rep of a prepared record, then the record.
void delete_specific(brep_specific *bs) {
    if (!bs) return;
    delete bs->brep;
    if (bs->root) {
        // The face roots belong to their trees; the root node only lists them.
        bs->root->children.clear();
        delete bs->root;
    }
    // Goes after the root has dropped its child pointers, since the face roots are freed here.
    delete bs->trees;
    zu_free(bs, "brep_specific_delete");
}

// Plate mode of step 3 of the preparation, decided on the record's B-rep.
void decide_plate_mode(brep_specific *bs, const struct rt_db_internal *ip) {
    if (brep_prim::plate_mode_applies(ip, bs->brep)) {
        bs->plate_mode = 1;
        rt_brep_plate_mode_getvals(&bs->plate_thickness, &bs->plate_nocos, ip);
    }
}

// Sets the solid's box, centre and radii from the root's box grown by the distance tolerance.
void set_bounds(struct soltab *stp, const brep_specific *bs, const struct rt_i *rtip) {
    double e = rtip ? rtip->rti_tol.dist : 0.0005;
    // Written as a negated test so that a NaN tolerance is replaced too.
    if (!(e >= 1e-77)) e = 1e-77;
    const ON_BoundingBox &box = bs->root->box;
    VSET(stp->st_min, box.m_min.x - e, box.m_min.y - e, box.m_min.z - e);
    VSET(stp->st_max, box.m_max.x + e, box.m_max.y + e, box.m_max.z + e);
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t half;
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    // The first radius is half the longest side and the second half the diagonal: a box of 2 by 4
    // by 4, growth aside, has halves 1, 2, 2 and radii 2 and 3.
    stp->st_aradius = std::max(half[X], std::max(half[Y], half[Z]));
    stp->st_bradius = MAGNITUDE(half);
}

// Face trees are built in parallel: each worker claims the first unclaimed face.
struct TreeWork {
    const ON_Brep *brep;
    std::vector<uintptr_t> slots;  // 0 unclaimed, a worker mark while building, then the tree
};

void build_face_trees(int worker, void *arg) {
    auto *work = static_cast<TreeWork *>(arg);
    for (;;) {
        size_t fi = work->slots.size();
        // ZU_SEM_GENERAL guards the claim marks of the face slots.
        zu_semaphore_acquire(ZU_SEM_GENERAL);
        for (size_t k = 0; k < work->slots.size(); ++k) {
            if (work->slots[k] == 0) {
                fi = k;
                // Adding 1 keeps worker 0's mark from looking unclaimed. A tree pointer is
                // non-zero as well, so a claimed slot is not claimed again once its tree is in.
                work->slots[k] = static_cast<uintptr_t>(worker) + 1;
                break;
            }
        }
        zu_semaphore_release(ZU_SEM_GENERAL);
        if (fi == work->slots.size()) return;
        // The tree is built outside the semaphore; holding it here would make the workers build
        // one after another.
        auto *tree = new zarvik::SurfaceTree(&work->brep->m_F[static_cast<int>(fi)], true, 8, kTrimTol);
        work->slots[fi] = reinterpret_cast<uintptr_t>(tree);
    }
}

// Root search -------------------------------------------------------------------------------------

struct RayPlanes {
    // The ray is the line where the planes n1 . p + d1 = 0 and n2 . p + d2 = 0 meet, which turns
    // finding a crossing into two equations in u and v.
    ON_3dVector n1, n2;
    double d1, d2;
};

struct Root {
    double t;
    ON_3dVector normal;
    ON_2dPoint uv;
};

double residual(const RayPlanes &rp, const ON_3dPoint &S, double *f1, double *f2) {
    *f1 = rp.n1 * ON_3dVector(S) + rp.d1;
    *f2 = rp.n2 * ON_3dVector(S) + rp.d2;
    return fabs(*f1) + fabs(*f2);
}

int sign_of(double x) { return (x > 0) - (x < 0); }

// Newton's method on the two ray planes from (u, v); at most one root, appended to `roots`.
void search_root(const ON_Surface *surf, const zarvik::BBNode *leaf, const ON_Ray &ray, const RayPlanes &rp,
                 double u, double v, int corner_u, int corner_v, std::vector<Root> &roots) {
    const double ulo = std::min(leaf->uRange[0], leaf->uRange[1]), uhi = std::max(leaf->uRange[0], leaf->uRange[1]);
    const double vlo = std::min(leaf->vRange[0], leaf->vRange[1]), vhi = std::max(leaf->vRange[0], leaf->vRange[1]);
    ON_3dPoint S;
    ON_3dVector Su, Sv;
    if (!surf->Ev1Der(u, v, S, Su, Sv)) return;
    double f1, f2;
    double r = residual(rp, S, &f1, &f2);
    double prev_du = 0.0, prev_dv = 0.0;
    int failures = 0;
    for (int iter = 0; iter < 100; ++iter) {
        const double J11 = rp.n1 * Su, J12 = rp.n1 * Sv, J21 = rp.n2 * Su, J22 = rp.n2 * Sv;
        const double det = J11 * J22 - J12 * J21;
        // A near-zero determinant means the surface barely moves across the ray here, as at a
        // tangency, and the step would blow up.
        if (fabs(det) < 1e-6) return;
        // Cramer's rule: with J11 = 2, J22 = 4, the others 0, f1 = 1 and f2 = 2, det is 8 and du =
        // dv = 0.5, to be subtracted from u and v.
        double du = (J22 * f1 - J12 * f2) / det;
        double dv = (J11 * f2 - J21 * f1) / det;
        // A corner index of 0 stands for the low side and 1 for the high side; the midpoint start
        // passes -1 and skips the test.
        if (iter == 0 && corner_u >= 0) {
            // From a corner, a first step out of the rectangle through that corner's sides fails.
            if ((corner_u == 0 && -du < 0) || (corner_u == 1 && -du > 0) || (corner_v == 0 && -dv < 0) ||
                (corner_v == 1 && -dv > 0))
                return;
        }
        // A step that reverses and grows is cut to three quarters of the one before: after du =
        // 0.4, a new du of -0.6 becomes -0.3.
        if (iter > 0) {
            // Damp oscillation.
            if (sign_of(du) != sign_of(prev_du) && fabs(du) > fabs(prev_du)) du = 0.75 * fabs(prev_du) * sign_of(du);
            if (sign_of(dv) != sign_of(prev_dv) && fabs(dv) > fabs(prev_dv)) dv = 0.75 * fabs(prev_dv) * sign_of(dv);
        }
        prev_du = du;
        prev_dv = dv;
        const double old_u = u, old_v = v;
        u = std::clamp(u - du, ulo, uhi);
        v = std::clamp(v - dv, vlo, vhi);
        if (!surf->Ev1Der(u, v, S, Su, Sv)) return;
        double nr = residual(rp, S, &f1, &f2);
        // A step that raised the residual is drawn back towards the old point up to three times:
        // from 0.2 to 0.8, u tries 0.5, 0.35 and 0.275.
        for (int h = 0; h < 3 && nr > r; ++h) {
            u = std::clamp(0.5 * (old_u + u), ulo, uhi);
            v = std::clamp(0.5 * (old_v + v), vlo, vhi);
            if (!surf->Ev1Der(u, v, S, Su, Sv)) return;
            nr = residual(rp, S, &f1, &f2);
        }
        // Counts rounds without progress over the whole search, not in a row; the fifth one gives
        // up. The negated test also counts a NaN residual.
        if (!(nr < r) && ++failures >= 5) return;
        if (nr < kConverged) {
            if (!(u > ulo - kSameRoot && u < uhi + kSameRoot && v > vlo - kSameRoot && v < vhi + kSameRoot)) return;
            for (const Root &other : roots)
                if (fabs(other.uv.x - u) < kSameRoot && fabs(other.uv.y - v) < kSameRoot) return;
            Root root;
            const ON_3dVector &d = ray.direction;
            // Projects the surface point on the ray: with direction (0, 0, 2) and a point 6 along
            // z from the origin, 12 / 4 gives t = 3.
            root.t = (ON_3dVector(S - ray.origin) * d) / (d * d);
            root.normal = ON_CrossProduct(Su, Sv);
            root.normal.Unitize();
            root.uv = ON_2dPoint(u, v);
            roots.push_back(root);
            return;
        }
        r = nr;
    }
}

// The roots of one leaf, classified against the face's trims and appended to the hit list.
void shoot_leaf(const zarvik::BBNode *leaf, const ON_Ray &ray, const RayPlanes &rp, const struct xray *xr,
                HitList &hits) {
    if (!leaf->curveTree || !leaf->curveTree->face) return;
    const ON_BrepFace *face = leaf->curveTree->face;
    const ON_Surface *surf = face->SurfaceOf();
    if (!surf) return;
    std::vector<Root> roots;
    const ON_Interval &U = leaf->uRange, &V = leaf->vRange;
    // A leaf seen nearly edge-on, over about 78 degrees from its normal for unit vectors, may be
    // crossed twice, and one start finds at most one root. The four corners give further starts.
    if (fabs(leaf->normal * ray.direction) < 0.2) {
        const int corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (const auto &c : corners) search_root(surf, leaf, ray, rp, U[c[0]], V[c[1]], c[0], c[1], roots);
    }
    search_root(surf, leaf, ray, rp, U.Mid(), V.Mid(), -1, -1, roots);

    for (const Root &root : roots) {
        const zarvik::BRNode *closest = nullptr;
        double dist = 0.0;
        const bool trimmed = leaf->isTrimmed(root.uv, &closest, dist, kTrimTol);
        dist = fabs(dist);
        // With the 0.005 tolerance, an untrimmed root 0.02 from the closest trim is clean, one at
        // 0.003 is a near hit, a trimmed one at 0.003 is a near miss, and a trimmed one at 0.02 is
        // dropped here.
        if (trimmed && dist >= kTrimTol) continue;
        brep_hit h;
        h.face = face;
        h.dist = root.t;
        h.origin = ray.origin;
        h.point = ray.origin + root.t * ray.direction;
        h.normal = face->m_bRev ? -root.normal : root.normal;
        h.uv = root.uv;
        h.trimmed = trimmed;
        h.close_to_edge = dist < kTrimTol;
        h.oob = false;
        h.kind = trimmed ? NEAR_MISS : (h.close_to_edge ? NEAR_HIT : CLEAN_HIT);
        h.direction = (h.normal * ON_3dVector(xr->r_dir[X], xr->r_dir[Y], xr->r_dir[Z])) < 0.0 ? 0 : 1;
        h.adj_face = closest ? closest->adjacentFace : -99;
        h.leaf = leaf;
        hits.push_back(h);
    }
}

// Clean-up passes ---------------------------------------------------------------------------------

bool any_kind(const HitList &hits, int kind) {
    return std::any_of(hits.begin(), hits.end(), [kind](const brep_hit &h) { return h.kind == kind; });
}

int face_index(const brep_hit &h) { return h.face->m_face_index; }

void clean_near_misses(HitList &hits) {
    // a. Near misses beside a hit of the same direction go.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = hits.begin(); it != hits.end(); ++it) {
            if (it->kind != NEAR_MISS) continue;
            const auto next = std::next(it);
            const bool prev_same = it != hits.begin() && std::prev(it)->kind != NEAR_MISS &&
                                   std::prev(it)->direction == it->direction;
            const bool next_same = next != hits.end() && next->kind != NEAR_MISS && next->direction == it->direction;
            if (prev_same || next_same) {
                // Erasing invalidates the iterator and gives the hits around it new neighbours, so
                // the scan starts again from the front.
                hits.erase(it);
                changed = true;
                break;
            }
        }
    }
    // b. Each hit against its predecessor.
    if (!hits.empty()) {
        auto it = std::next(hits.begin());
        while (it != hits.end()) {
            const auto p = std::prev(it);
            // Pass a removed near misses with the same direction as a neighbouring hit, so these
            // two face opposite ways. Before an entering hit a leaving near miss is noise and
            // goes; before a leaving hit an entering one is the missing entry and is kept as a
            // crack hit.
            if ((it->kind == CLEAN_HIT || it->kind == NEAR_HIT) && p->kind == NEAR_MISS) {
                if (it->direction == 0)
                    hits.erase(p);
                else
                    p->kind = CRACK_HIT;
                ++it;
            } else if (it->kind == NEAR_MISS && p->kind == NEAR_MISS) {
                // Near misses on the two faces of one edge in the same direction are a single
                // crossing through that edge, kept as one crack hit.
                if (p->adj_face == face_index(*it)) {
                    if (p->direction == it->direction)
                        p->kind = CRACK_HIT;
                    else
                        hits.erase(p);
                    it = hits.erase(it);
                } else {
                    hits.erase(p);
                    ++it;
                }
            } else {
                ++it;
            }
        }
    }
    // c. Two clean hits of one direction across a shared edge count once.
    if (!hits.empty()) {
        auto it = std::next(hits.begin());
        while (it != hits.end()) {
            const auto p = std::prev(it);
            if (it->kind == CLEAN_HIT && p->kind == CLEAN_HIT && p->direction == it->direction &&
                it->adj_face == face_index(*p)) {
                // Which of the pair stays depends on the first hit, and the shorter span wins:
                // entering at 1.0 and 1.1 and leaving at 5.0 and 5.1 across shared edges leaves
                // 1.1 and 5.0.
                if (hits.front().direction == p->direction) {
                    hits.erase(p);
                    if (it == hits.begin()) ++it;
                } else {
                    it = hits.erase(it);
                }
            } else {
                ++it;
            }
        }
    }
    // d. An odd count loses a near miss at an end.
    if (hits.size() % 2 == 1) {
        // At most one hit goes: dropping the last makes the count even, and the front is tried
        // only while it is odd.
        if (hits.back().kind == NEAR_MISS) hits.pop_back();
        if (hits.empty()) return;
        if (hits.size() % 2 == 1 && hits.front().kind == NEAR_MISS) hits.pop_front();
    }
}

// Runs after the near misses are settled. A near hit beside a hit of another kind and the same
// direction repeats that crossing and is dropped; the second loop then joins neighbouring near
// hits of one direction into a crack hit.
void clean_near_hits(HitList &hits) {
    for (auto it = hits.begin(); it != hits.end();) {
        if (it->kind == NEAR_HIT) {
            const auto next = std::next(it);
            const bool prev_same = it != hits.begin() && std::prev(it)->kind != NEAR_HIT &&
                                   std::prev(it)->direction == it->direction;
            const bool next_same = next != hits.end() && next->kind != NEAR_HIT && next->direction == it->direction;
            if (prev_same || next_same) {
                it = hits.erase(it);
                continue;
            }
        }
        ++it;
    }
    if (hits.empty()) return;
    for (auto it = std::next(hits.begin()); it != hits.end();) {
        const auto p = std::prev(it);
        if (it->kind == NEAR_HIT && p->kind == NEAR_HIT && p->direction == it->direction) {
            p->kind = CRACK_HIT;
            it = hits.erase(it);
        } else {
            ++it;
        }
    }
}

// Negative where the ray enters, positive where it leaves; for unit vectors its size is the cosine
// of the angle of incidence.
double facing(const brep_hit &h, const struct xray *rp) {
    return h.normal.x * rp->r_dir[X] + h.normal.y * rp->r_dir[Y] + h.normal.z * rp->r_dir[Z];
}

// Expects hits sorted by distance and leaves them so. The edge passes come first because they need
// the near misses and near hits as evidence; the last passes look only at distance and facing.
void clean_hits(HitList &hits, const struct xray *rp) {
    if (hits.size() >= 2 && any_kind(hits, NEAR_MISS)) clean_near_misses(hits);
    if (hits.size() >= 2 && any_kind(hits, NEAR_HIT)) clean_near_hits(hits);

    // Trimmed hits away from an edge, out-of-bounds and grazing hits go.
    for (auto it = hits.begin(); it != hits.end();) {
        // Crack hits made from near misses pass the trim test, as they are close to an edge.
        // Dropping grazing hits also keeps the plate thickness in rt_brep_shot from being divided
        // by almost zero.
        if ((it->trimmed && !it->close_to_edge) || it->oob || fabs(facing(*it, rp)) < kGrazingCos)
            it = hits.erase(it);
        else
            ++it;
    }

    // Duplicates: one of two facing the same way, neither of two facing opposite ways.
    if (!hits.empty()) {
        auto R = hits.begin();
        auto C = std::next(R);
        while (C != hits.end()) {
            if (fabs(C->dist - R->dist) < 1e-6) {
                if ((facing(*C, rp) < 0) == (facing(*R, rp) < 0)) {
                    C = hits.erase(C);
                } else {
                    // A ray that touches an edge from outside enters and leaves at one distance;
                    // both hits go, and the comparison starts again with the pair behind them.
                    hits.erase(R);
                    R = hits.erase(C);
                    if (R == hits.end()) break;
                    C = std::next(R);
                }
            } else {
                R = C;
                ++C;
            }
        }
    }

    // In and out alternate.
    if (!hits.empty()) {
        auto R = hits.begin();
        auto C = std::next(R);
        while (C != hits.end()) {
            const bool r_in = facing(*R, rp) < 0, c_in = facing(*C, rp) < 0;
            if (r_in != c_in) {
                R = C;
                ++C;
            } else if (r_in) {
                // Of hits in a row facing one way, the first entry and the last exit stay: in at 1
                // and 2, out at 4 and 5 becomes in at 1, out at 5.
                C = hits.erase(C);
            } else {
                hits.erase(R);
                R = C;
                ++C;
            }
        }
    }

    // After alternation an odd count begins and ends the same way, so in, out, in loses its last.
    // A single hit stays: a plate can use it, while a solid treats it as a miss.
    if (hits.size() % 2 == 1 && hits.size() >= 3 &&
        (facing(hits.front(), rp) < 0) == (facing(hits.back(), rp) < 0))
        hits.pop_back();
}

void fill_hit(struct hit *h, const brep_hit &bh, double dist, const vect_t normal, const struct xray *rp,
              struct application *ap) {
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = dist;
    // Computed from dist, not copied from bh.point, because a plate's two hits lie off the surface
    // by half its thickness.
    VJOIN1(h->hit_point, rp->r_pt, dist, rp->r_dir);
    VMOVE(h->hit_normal, normal);
    VSET(h->hit_vpriv, bh.uv.x, bh.uv.y, 0.0);
    h->hit_private = nullptr;
    h->hit_surfno = face_index(bh);
    h->hit_rayp = ap ? &ap->a_ray : nullptr;
}

struct seg *new_seg(struct soltab *stp, struct application *ap, struct seg *seghead) {
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    zu_list_insert(&seghead->l, &segp->l);
    return segp;
}

}  // namespace

// Preparation ---------------------------------------------------------------------------------------

int rt_brep_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    auto *bip = static_cast<rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);

    // A record here already means rt_brep_prep_serialize restored it, so no trees are built.
    brep_specific *bs = specific_of(stp);
    if (bs) {
        // Restored from the preparation cache: keeps its B-rep and trees.
        decide_plate_mode(bs, ip);
        bip->brep = nullptr;
        return 0;
    }
    bs = new_specific();
    // Ownership passes to the record, and the record to stp, before the checks that can fail:
    // after a -1 the B-rep is released by rt_brep_free, and the null left in the internal stops
    // rt_brep_ifree from deleting it again.
    bs->brep = bip->brep;
    stp->st_specific = bs;
    decide_plate_mode(bs, ip);
    bip->brep = nullptr;

    if (!bs->brep) {
        zu_log("NULL Brep");
        return -1;
    }
    ON_TextLog error_log(stderr);
    if (bs->brep->IsValid(&error_log)) bs->solid = bs->brep->IsSolid() ? 1 : 0;
    bs->root = new zarvik::BBNode(bs->brep->BoundingBox(), nullptr);
    const int nfaces = bs->brep->m_F.Count();
    if (nfaces == 0) {
        zu_log("Empty Brep");
        return -1;
    }
    bs->trees = new brep_trees;
    TreeWork work;
    work.brep = bs->brep;
    work.slots.assign(static_cast<size_t>(nfaces), 0);
    zu_parallel(build_face_trees, 0, &work);
    // Collecting in face order, after the workers are done, makes the children's order independent
    // of which worker was faster.
    for (int fi = 0; fi < nfaces; ++fi) {
        auto *tree = reinterpret_cast<zarvik::SurfaceTree *>(work.slots[static_cast<size_t>(fi)]);
        bs->trees->built.emplace_back(tree);
        bs->brep->m_F[fi].m_face_user.p = tree;
        if (const zarvik::BBNode *node = tree->getRootNode())
            bs->root->children.push_back(const_cast<zarvik::BBNode *>(node));
    }
    bs->root->BuildBBox();
    set_bounds(stp, bs, rtip);
    return 0;
}

void rt_brep_print(const struct soltab *stp) { ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab"); }

// Nothing is left to do, as fill_hit already stored the normal when the ray was shot.
void rt_brep_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    (void)hitp;
    (void)stp;
    (void)rp;
}

void rt_brep_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    (void)cvp;
    (void)hitp;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
}

void rt_brep_uv(struct application *ap, struct soltab *stp, struct hit *hitp, struct uv_coords *uvp) {
    (void)ap;
    if (!stp || !specific_of(stp)) return;
    // These are the surface's own parameters saved by fill_hit, not scaled to the range 0 to 1.
    uvp->uv_u = hitp->hit_vpriv[X];
    uvp->uv_v = hitp->hit_vpriv[Y];
}

void rt_brep_free(struct soltab *stp) {
    if (!stp) return;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    brep_specific *bs = specific_of(stp);
    if (!bs) return;
    delete_specific(bs);
    stp->st_specific = nullptr;
}

// Intersection ------------------------------------------------------------------------------------

int rt_brep_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    if (!stp) return 0;
    const brep_specific *bs = specific_of(stp);
    if (!bs || !bs->root) return 0;
    ZU_ASSERT(seghead != nullptr);

    ON_Ray ray;
    ray.origin = ON_3dPoint(rp->r_pt[X], rp->r_pt[Y], rp->r_pt[Z]);
    ray.direction = ON_3dVector(rp->r_dir[X], rp->r_dir[Y], rp->r_dir[Z]);
    std::list<const zarvik::BBNode *> leaves;
    bs->root->intersectsHierarchy(ray, leaves);
    if (leaves.empty()) return 0;

    RayPlanes planes;
    utah_ray_planes(ray, planes.n1, planes.d1, planes.n2, planes.d2);
    HitList hits;
    for (const zarvik::BBNode *leaf : leaves) shoot_leaf(leaf, ray, planes, rp, hits);
    // The clean-up compares neighbours in the list, and the pairing below takes hits in order
    // along the ray.
    hits.sort([](const brep_hit &a, const brep_hit &b) { return a.dist < b.dist; });
    clean_hits(hits, rp);

    if (bs->plate_mode) {
        for (const brep_hit &h : hits) {
            double T = bs->plate_thickness;
            // A slanting ray runs longer through the plate: thickness 2 at a cosine of 0.5 gives T
            // = 4, so a hit at 10 makes a segment from 8 to 12, or 9 to 11 without the division.
            if (!bs->plate_nocos) T /= fabs(facing(h, rp));
            vect_t n, neg;
            VSET(n, h.normal.x, h.normal.y, h.normal.z);
            VREVERSE(neg, n);
            struct seg *segp = new_seg(stp, ap, seghead);
            fill_hit(&segp->seg_in, h, h.dist - T / 2.0, n, rp, ap);
            fill_hit(&segp->seg_out, h, h.dist + T / 2.0, neg, rp, ap);
        }
        return static_cast<int>(hits.size());
    }
    if (hits.size() < 2 || hits.size() % 2 == 1) return 0;
    for (auto it = hits.begin(); it != hits.end(); std::advance(it, 2)) {
        const brep_hit &in = *it, &out = *std::next(it);
        vect_t nin, nout;
        VSET(nin, in.normal.x, in.normal.y, in.normal.z);
        VSET(nout, out.normal.x, out.normal.y, out.normal.z);
        struct seg *segp = new_seg(stp, ap, seghead);
        fill_hit(&segp->seg_in, in, in.dist, nin, rp, ap);
        fill_hit(&segp->seg_out, out, out.dist, nout, rp, ap);
    }
    return static_cast<int>(hits.size());
}

// The preparation-cache record ------------------------------------------------------------------

int rt_brep_prep_serialize(struct soltab *stp, const struct rt_db_internal *ip, struct zu_external *external,
                           size_t *version) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(external, ZU_EXTERNAL_MAGIC, "zu_external");
    auto *bip = static_cast<rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);

    // One function serves both ways: a record on stp is written to external, and without one
    // external is read into a new record.
    if (brep_specific *bs = specific_of(stp)) {
        std::vector<const zarvik::BBNode *> roots;
        if (bs->root)
            for (const zarvik::BBNode *child : bs->root->children) roots.push_back(child);
        try {
            *external = zarvik::write_brep_trees(roots);
        } catch (const std::exception &) {
            return 1;
        }
        *version = 0;
        return 0;
    }

    if (*version != 0 || !bip->brep) return 1;
    // A bad record or one for another face count is refused; the B-rep stays in the internal and
    // the core prepares afresh.
    std::vector<zarvik::CachedFaceTrees> cached;
    try {
        cached = zarvik::read_brep_trees(*external, *bip->brep);
    } catch (const std::exception &) {
        return 1;
    }
    if (cached.size() != static_cast<size_t>(bip->brep->m_F.Count())) return 1;

    // Past the checks nothing returns failure, so only here does the B-rep leave the internal.
    brep_specific *bs = new_specific();
    bs->brep = bip->brep;
    decide_plate_mode(bs, ip);
    bip->brep = nullptr;
    bs->solid = bs->brep->IsSolid() ? 1 : 0;
    bs->root = new zarvik::BBNode(bs->brep->BoundingBox(), nullptr);
    bs->trees = new brep_trees;
    bs->trees->cached = std::move(cached);
    for (auto &face : bs->trees->cached)
        if (face.root) bs->root->children.push_back(face.root.get());
    bs->root->BuildBBox();
    // This pointer is what tells rt_brep_prep that the trees are already there.
    stp->st_specific = bs;
    set_bounds(stp, bs, stp->st_rtip);
    return 0;
}
