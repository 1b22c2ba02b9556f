// The last pass over a finished conversion: island boxes, island ids, and the subtraction
// islands listed under the union islands they are to be taken from.
#include "sr_internal.h"

#include <nurbsolid/surface_services.h>
#include <zu/log.h>

#include <deque>
#include <map>

namespace {

// Boxes each island, gives it an id, and lists subtraction islands under the union islands they
// cut. Boxes come from the surface patch under a loop's parameter box, and a loop without a valid
// one adds nothing. The boxes must be complete before the linking, which uses them to rule out
// distant islands. Linking then walks a graph whose connections come from faces that are in one
// island's fol and another's fil.
void grow_by_loop(const ON_Brep &brep, const ON_BrepFace &face, const ON_BrepLoop &loop, ON_BoundingBox &bbox) {
    ON_BoundingBox pbox;
    for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
        const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
        trim.GetBoundingBox(pbox, true);
    }
    if (!pbox.IsValid()) return;
    const ON_Surface *s = face.SurfaceOf();
    if (!s) return;
    ON_BoundingBox box;
    if (!surface_GetBoundingBox(s, ON_Interval(pbox.m_min.x, pbox.m_max.x), ON_Interval(pbox.m_min.y, pbox.m_max.y),
                                box, false))
        return;
    if (bbox.IsValid())
        bbox.Union(box);
    else
        bbox = box;
}

// The operation set for the local B-rep takes precedence over the one of the nucleus; 0 means
// neither is known.
char sense_of(const subbrep_island_data *island) {
    if (island->local_brep_bool_op) return island->local_brep_bool_op;
    if (island->nucleus && island->nucleus->params) return island->nucleus->params->bool_op;
    return 0;
}

bool boxes_overlap(const ON_BoundingBox &a, const ON_BoundingBox &b) {
    ON_BoundingBox c;
    return c.Intersection(a, b);
}

}  // namespace

void island_links(zu_ptbl *islands) {
    const int64_t n = islands->count;
    auto at = [&](int64_t i) { return static_cast<subbrep_island_data *>(ZU_PTBL_GET(islands, i)); };

    for (int64_t i = 0; i < n; ++i) {
        subbrep_island_data *island = at(i);
        const ON_Brep &brep = *island->brep;
        const std::set<int> loops(island->loops, island->loops + island->loops_cnt);
        for (int k = 0; k < island->fol_cnt; ++k) {
            const ON_BrepFace &face = brep.m_F[island->fol[k]];
            if (const ON_BrepLoop *outer = face.OuterLoop()) grow_by_loop(brep, face, *outer, *island->bbox);
        }
        for (int k = 0; k < island->fil_cnt; ++k) {
            // The face itself belongs mostly to the parent, so just the island's own loop counts.
            // Using the outer loop would blow the box of a small boss up to the whole plate.
            const ON_BrepFace &face = brep.m_F[island->fil[k]];
            const ON_BrepLoop *found = nullptr;
            for (int l = 0; l < face.m_li.Count() && !found; ++l)
                if (loops.count(face.m_li[l])) found = face.Loop(l);
            if (found)
                grow_by_loop(brep, face, *found, *island->bbox);
            else
                zu_log("Error - could not find fil loop!\n");
        }
    }

    // Ids follow the table order and continue from the counter's present value.
    for (int64_t i = 0; i < n; ++i) at(i)->id = (*at(i)->obj_cnt)++;

    std::map<int, subbrep_island_data *> host_of_face;
    for (int64_t i = 0; i < n; ++i)
        for (int k = 0; k < at(i)->fol_cnt; ++k) host_of_face.emplace(at(i)->fol[k], at(i));
    // For a hole in a plate, resting_on leads from the plate's island to the hole and hosts_of
    // leads back. Both are multimaps because an island can have several of either.
    std::multimap<subbrep_island_data *, subbrep_island_data *> resting_on, hosts_of;
    for (int64_t i = 0; i < n; ++i) {
        subbrep_island_data *island = at(i);
        for (int k = 0; k < island->fil_cnt; ++k) {
            auto it = host_of_face.find(island->fil[k]);
            if (it == host_of_face.end()) continue;
            resting_on.emplace(it->second, island);
            hosts_of.emplace(island, it->second);
        }
    }

    for (int64_t i = 0; i < n; ++i) {
        subbrep_island_data *A = at(i);
        if (sense_of(A) != '-') continue;
        std::set<subbrep_island_data *> visited;
        std::deque<subbrep_island_data *> work;
        auto [h0, h1] = hosts_of.equal_range(A);
        for (auto it = h0; it != h1; ++it) {
            // A direct host shares a face with A, so no box test is needed. It is queued whatever
            // its sense, so the walk can go on through it.
            if (sense_of(it->second) == 'u') zu_ptbl_ins_unique(it->second->subtractions, A);
            work.push_back(it->second);
        }
        visited.insert(A);
        while (!work.empty()) {
            subbrep_island_data *B = work.front();
            work.pop_front();
            // Islands are marked when taken out, not when queued, so one may wait in the queue
            // twice; the unique insert keeps it from being listed twice.
            visited.insert(B);
            std::vector<subbrep_island_data *> next;
            auto [r0, r1] = resting_on.equal_range(B);
            for (auto it = r0; it != r1; ++it) next.push_back(it->second);
            auto [s0, s1] = hosts_of.equal_range(B);
            for (auto it = s0; it != s1; ++it) next.push_back(it->second);
            for (subbrep_island_data *C : next) {
                if (visited.count(C)) continue;
                if (sense_of(C) == 'u') {
                    // A union island whose box misses A is neither listed nor walked through at
                    // this point, while islands of another sense are passed through untested to
                    // reach union islands behind them.
                    if (boxes_overlap(*A->bbox, *C->bbox)) {
                        zu_ptbl_ins_unique(C->subtractions, A);
                        work.push_back(C);
                    }
                } else {
                    work.push_back(C);
                }
            }
        }
    }
}
