// Photon maps: the four maps and their kd-trees, photon searches, the filtered estimate and the
// irradiance estimate read by the plastic family while rendering.

#include <math.h>
#include <string.h>

#include <vector>

#include <zu/malloc.h>

#include "photonmap_private.h"

extern "C" {
// Unit of length for the searches: radii in the estimates are fractions of it. At 0 they shrink to
// nothing, and because the distance test is strict, no photon is found.
SH_EXPORT double PM_ScaleFactor = 0;
// Lower bound, exclusive, on the dot product of photon and query normals. With unit normals, 0
// keeps just the photons facing less than 90 degrees away from the surface.
SH_EXPORT double PM_NormalThreshold = 0;
}

namespace shade::pm {

struct PhotonMap *maps[PM_MAPS];
struct Photon *staging[PM_MAPS];
// The cache is read only while this flag is set and irrad_cache is non-null. The array is indexed
// as x + y * image_width, so it must hold image_width * image_height cells.
int irrad_cache_on = 0;
int image_width = 0;
int image_height = 0;
struct IrradCache *irrad_cache = nullptr;

}  // namespace shade::pm

using namespace shade::pm;

namespace {

double dist_sq(const double *a, const double *b) {
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Offers one photon to the search. The list is unsorted; once it is full, a closer photon
// overwrites the farthest one, so the Max nearest survive whatever order the tree is walked in.
// RadSq is not tightened as the list fills.
void consider(struct PhotonSearch *s, const struct Photon *p) {
    const double d = dist_sq(p->Pos, s->Pos);
    // Written as a negated less-than so that a NaN distance is rejected too; the normal test below
    // does the same.
    if (!(d < s->RadSq)) return;
    const double c = p->Normal[0] * s->Normal[0] + p->Normal[1] * s->Normal[1] + p->Normal[2] * s->Normal[2];
    if (!(c > PM_NormalThreshold)) return;
    if (s->Found < s->Max) {
        s->List[s->Found++] = *p;
        return;
    }
    int far = -1;
    double far_d = -1;
    for (int i = 0; i < s->Found; i++) {
        const double di = dist_sq(s->List[i].Pos, s->Pos);
        if (di > far_d) {
            far_d = di;
            far = i;
        }
    }
    if (far >= 0 && d < far_d) s->List[far] = *p;
}

}  // namespace

// Null for an index out of range and for a map that was never reset or has been freed. The map
// stays owned by the table, so callers must not free it.
extern "C" struct PhotonMap *PM_Map(int index) {
    return index >= 0 && index < PM_MAPS ? maps[index] : nullptr;
}

extern "C" struct Photon *PM_Staging(int index) {
    return index >= 0 && index < PM_MAPS ? staging[index] : nullptr;
}

extern "C" void FreePhotonTree(struct PNode *node) {
    // An explicit stack: a tree read from a file may be a long chain.
    std::vector<struct PNode *> stack;
    if (node) stack.push_back(node);
    while (!stack.empty()) {
        struct PNode *n = stack.back();
        stack.pop_back();
        // Children are pushed before the node is freed, since its links can't be read afterwards.
        // The caller's own pointer is left dangling and must be overwritten.
        if (n->L) stack.push_back(n->L);
        if (n->R) stack.push_back(n->R);
        zu_free(n, "PNode");
    }
}

// Replaces the map and its staging array with empty ones. A capacity of 0 or less still yields a
// map, but with a null Root and no staging array.
extern "C" void ResetPhotonMap(int index, int capacity) {
    if (index < 0 || index >= PM_MAPS) return;
    if (staging[index]) zu_free(staging[index], "Photons");
    staging[index] = nullptr;
    if (maps[index]) {
        FreePhotonTree(maps[index]->Root);
        zu_free(maps[index], "PhotonMap");
    }
    auto *map = static_cast<struct PhotonMap *>(zu_calloc(1, sizeof(struct PhotonMap), "PhotonMap"));
    map->MaxPhotons = capacity > 0 ? capacity : 0;
    if (map->MaxPhotons >= 1) {
        map->Root = static_cast<struct PNode *>(zu_calloc(1, sizeof(struct PNode), "PNode"));
        staging[index] = static_cast<struct Photon *>(
            zu_calloc((size_t)map->MaxPhotons, sizeof(struct Photon), "Photons"));
    }
    maps[index] = map;
}

extern "C" void FreePhotonMaps(void) {
    for (int i = 0; i < PM_MAPS; i++) {
        if (staging[i]) zu_free(staging[i], "Photons");
        staging[i] = nullptr;
        if (maps[i]) {
            FreePhotonTree(maps[i]->Root);
            zu_free(maps[i], "PhotonMap");
        }
        maps[i] = nullptr;
    }
}

// Fills node, which must come zeroed because L and R are written only when that side has photons.
// Photons are copied, so the input list is unchanged and stays the caller's. An empty list leaves
// node untouched.
extern "C" void BuildKdTree(struct Photon *list, int num, struct PNode *node) {
    // The right side is followed in a loop, the left side by recursion.
    std::vector<struct Photon> owned;
    while (node && num > 0) {
        double lo[3], hi[3];
        for (int k = 0; k < 3; k++) lo[k] = hi[k] = list[0].Pos[k];
        for (int i = 1; i < num; i++)
            for (int k = 0; k < 3; k++) {
                lo[k] = fmin(lo[k], list[i].Pos[k]);
                hi[k] = fmax(hi[k], list[i].Pos[k]);
            }
        const double ext[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        // The longest side of the bounding box is split; a tie for longest falls back to axis 0.
        // Any axis gives a valid tree, because the search reads the axis stored in each node.
        int axis = 0;
        if (ext[2] > ext[0] && ext[2] > ext[1])
            axis = 2;
        else if (ext[1] > ext[0] && ext[1] > ext[2])
            axis = 1;
        // The pivot is the first photon at or past the middle of the box, not the median. For x
        // values 0, 10, 6, 4 the middle is 5, so 10 becomes the pivot, the other three go left and
        // the loop ends.
        const double mid = (lo[axis] + hi[axis]) / 2;
        int split = 0;
        for (int i = 0; i < num; i++)
            if (list[i].Pos[axis] >= mid) {
                split = i;
                break;
            }
        node->P = list[split];
        node->P.Axis = axis;
        node->C = 0;
        const double key = list[split].Pos[axis];
        std::vector<struct Photon> left, right;
        for (int i = 0; i < num; i++) {
            // Photons equal to the key go right. The search relies on this split: smaller
            // coordinates left, all others right.
            if (i == split) continue;
            (list[i].Pos[axis] < key ? left : right).push_back(list[i]);
        }
        if (!left.empty()) {
            node->L = static_cast<struct PNode *>(zu_calloc(1, sizeof(struct PNode), "PNode"));
            BuildKdTree(left.data(), (int)left.size(), node->L);
        }
        if (right.empty()) break;
        node->R = static_cast<struct PNode *>(zu_calloc(1, sizeof(struct PNode), "PNode"));
        node = node->R;
        // The swap keeps the right-hand photons alive in owned for the next pass; right itself is
        // destroyed at the end of this one.
        owned.swap(right);
        list = owned.data();
        num = (int)owned.size();
    }
}

extern "C" void LocatePhotons(struct PhotonSearch *s, const struct PNode *node) {
    // Depth-first in the order of the recursive walk, with an explicit stack of pending visits:
    // a frame either visits a node or considers the node's own photon after its children.
    struct Frame {
        const struct PNode *node;
        int stage;  // 0 visit, 1 consider after the first child, 2 farther child pending
    };
    std::vector<Frame> stack;
    if (node) stack.push_back({node, 0});
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        const struct PNode *n = f.node;
        const int axis = n->P.Axis >= 0 && n->P.Axis < 3 ? n->P.Axis : 0;
        const double d = s->Pos[axis] - n->P.Pos[axis];
        const struct PNode *near_child = d < 0 ? n->L : n->R;
        const struct PNode *far_child = d < 0 ? n->R : n->L;
        // Each node passes through three stages: queue the nearer child, then the farther one if
        // needed, then offer its own photon. The node is pushed before the child so that the
        // child's whole subtree finishes first.
        if (f.stage == 0) {
            stack.push_back({n, 1});
            if (near_child) stack.push_back({near_child, 0});
        } else if (f.stage == 1) {
            stack.push_back({n, 2});
            // The farther side matters only if the splitting plane lies within the radius. With
            // the plane at 4, the query at 1 and RadSq 4, d * d is 9 and that side is skipped.
            if (far_child && d * d < s->RadSq) stack.push_back({far_child, 0});
        } else {
            consider(s, &n->P);
        }
    }
}

// Widens the search from r0 until enough photons are found or rmax is reached, then sums their
// power with a distance weight. r0 must be nonzero when rmax is, or the radius could never grow.
// Fewer than 15 photons give zero.
extern "C" void FilteredEstimate(vect_t irrad, const point_t pos, const vect_t normal, int k,
                                 int map, double r0, double rmax) {
    irrad[0] = irrad[1] = irrad[2] = 0;
    const struct PhotonMap *m = PM_Map(map);
    // A reset map has a zeroed root that would read as a photon at the origin, so the count must
    // be tested before searching.
    if (!m || m->StoredPhotons == 0) return;
    struct PhotonSearch s;
    s.Max = k > 15 ? k : 15;
    s.List = static_cast<struct Photon *>(zu_calloc((size_t)s.Max, sizeof(struct Photon), "PSN"));
    for (int i = 0; i < 3; i++) {
        s.Pos[i] = pos[i];
        s.Normal[i] = normal[i];
    }
    s.RadSq = r0 * r0;
    const double give_up = (PM_ScaleFactor / 10) * (PM_ScaleFactor / 10);
    for (;;) {
        s.Found = 0;
        LocatePhotons(&s, m->Root);
        if (s.Found == 0 && s.RadSq > give_up) break;
        if (s.Found >= s.Max || s.RadSq >= rmax * rmax) break;
        // Four times the squared radius is twice the radius. Found restarts at 0 on each pass, so
        // no photon is counted twice.
        s.RadSq *= 4;
    }
    if (s.Found >= 15) {
        // Largest squared distance, held at 1 or more, which also keeps the divisions below away
        // from zero.
        double max_d = 1;
        for (int i = 0; i < s.Found; i++) max_d = fmax(max_d, dist_sq(s.List[i].Pos, pos));
        const double norm = 0.8581521110346773;
        for (int i = 0; i < s.Found; i++) {
            const double d = dist_sq(s.List[i].Pos, pos);
            // The weight falls from 0.918 at the query point to about 0.25 where d equals max_d;
            // norm equals 1 - exp(-1.953).
            const double w = 0.918 * (1 - (1 - exp(-1.953 * d * d / (2 * max_d * max_d))) / norm);
            for (int c = 0; c < 3; c++) irrad[c] += s.List[i].Power[c] * w;
        }
        // max_d is already a squared radius, so this divides by the area of the disc.
        for (int c = 0; c < 3; c++) irrad[c] /= M_PI * max_d;
        // Maps other than the global one are dimmed when the list is not full: 15 photons of 20
        // scale the result by 0.75.
        if (map != PM_GLOBAL)
            for (int c = 0; c < 3; c++) irrad[c] *= (double)s.Found / s.Max;
    }
    zu_free(s.List, "PSN");
}

extern "C" void IrradianceEstimate(struct application *ap, vect_t irrad, const point_t pos,
                                   const vect_t normal) {
    struct IrradCache *cell = nullptr;
    if (irrad_cache_on && irrad_cache && ap->a_x >= 0 && ap->a_x < image_width && ap->a_y >= 0 &&
        ap->a_y < image_height) {
        cell = &irrad_cache[ap->a_x + (size_t)ap->a_y * image_width];
        for (int i = 0; i < cell->Num; i++) {
            // The first entry within PM_ScaleFactor wins, not the nearest, and the normal is not
            // compared.
            if (dist_sq(cell->List[i].P, pos) < PM_ScaleFactor * PM_ScaleFactor) {
                for (int c = 0; c < 3; c++) irrad[c] = cell->List[i].RGB[c];
                return;
            }
        }
        // Makes room for the entry appended at the end. An empty cell is not grown, so its List
        // must already have space for one entry.
        if (cell->Num > 0)
            cell->List = static_cast<struct IrradNode *>(
                zu_realloc(cell->List, sizeof(struct IrradNode) * (size_t)(cell->Num + 1), "List"));
    }

    // Global part: the average of the gathered irradiance of up to 32 nearby photons.
    irrad[0] = irrad[1] = irrad[2] = 0;
    const struct PhotonMap *global = PM_Map(PM_GLOBAL);
    if (global && global->StoredPhotons > 0) {
        struct PhotonSearch s;
        s.Max = 32;
        s.List = static_cast<struct Photon *>(zu_calloc(32, sizeof(struct Photon), "Search.List"));
        for (int i = 0; i < 3; i++) {
            s.Pos[i] = pos[i];
            s.Normal[i] = normal[i];
        }
        s.RadSq = (PM_ScaleFactor / 1024) * (PM_ScaleFactor / 1024);
        for (;;) {
            s.Found = 0;
            LocatePhotons(&s, global->Root);
            // The radius doubles from 1/1024 to at most 1/8 of PM_ScaleFactor, eight searches at
            // most. Whatever was found by then is averaged, even a single photon.
            if (s.Found >= 32 || !(s.RadSq < PM_ScaleFactor * PM_ScaleFactor / 64)) break;
            s.RadSq *= 4;
        }
        for (int i = 0; i < s.Found; i++)
            for (int c = 0; c < 3; c++) irrad[c] += s.List[i].Irrad[c];
        if (s.Found > 0)
            for (int c = 0; c < 3; c++) irrad[c] /= s.Found;
        zu_free(s.List, "Search.List");
    }

    // Caustic part.
    const struct PhotonMap *caustic = PM_Map(PM_CAUSTIC);
    // One percent of the map's capacity, raised to 15 by FilteredEstimate: 5000 gives 50, 1000
    // gives 15. A missing map is harmless here, as the estimate then returns zero.
    const int kc = caustic ? caustic->MaxPhotons / 100 : 0;
    double c_irrad[3];
    FilteredEstimate(c_irrad, pos, normal, kc, PM_CAUSTIC, PM_ScaleFactor / 1024, PM_ScaleFactor / 128);
    for (int c = 0; c < 3; c++) irrad[c] += c_irrad[c];

    if (cell) {
        for (int c = 0; c < 3; c++) {
            cell->List[cell->Num].P[c] = pos[c];
            cell->List[cell->Num].RGB[c] = irrad[c];
        }
        cell->Num++;
    }
}
