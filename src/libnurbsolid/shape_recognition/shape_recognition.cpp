// The B-rep to CSG conversion: islands found one by one, their curved faces fitted as shoals and
// their planar faces as a nucleus, islands that resist kept as B-reps, then boxes, ids and
// subtraction links over the whole table.
#include "sr_internal.h"

#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>

namespace {

// The highest surface code of the island's faces, unknown codes counting as general.
int island_surface_code(const subbrep_island_data *island) {
    // The maximum relies on the numeric order of the codes: general has to be the highest, so that
    // a single such face decides for the island.
    int highest = SR_SURF_PLANE;
    for (int i = 0; i < island->faces_cnt; ++i) {
        int c = island->face_surface_types[island->faces[i]];
        if (c != SR_SURF_PLANE && c != SR_SURF_CYLINDER && c != SR_SURF_CONE && c != SR_SURF_SPHERE &&
            c != SR_SURF_TORUS)
            c = SR_SURF_GENERAL;
        highest = std::max(highest, c);
    }
    return highest;
}

// The B-rep has to be built before it can be flipped. For sense -1 it is turned round and marked
// as subtracted, so the sign is carried by the operation.
void make_brep_island(subbrep_island_data *island, int sense) {
    island->type = SR_BREP;
    island_brep_build(island);
    island->local_brep_bool_op = sense == -1 ? '-' : 'u';
    if (island->local_brep_bool_op == '-') island->local_brep->Flip();
}

void drop_children(subbrep_island_data *island) {
    for (int64_t i = 0; i < island->children->count; ++i) {
        auto *s = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(island->children, i));
        shoal_contents_free(s);
        ZU_PUT(s, subbrep_shoal_data);
    }
    // The table itself stays with the island. Emptying it keeps subbrep_island_free from meeting
    // the records just released.
    zu_ptbl_reset(island->children);
}

// Releases every island, the table and the surface type array they share (once, after the
// last island); giving up releases it as well.
void release_table(zu_ptbl *islands, int32_t *types) {
    for (int64_t i = 0; i < islands->count; ++i)
        subbrep_island_free(static_cast<subbrep_island_data *>(ZU_PTBL_GET(islands, i)));
    zu_ptbl_free(islands);
    ZU_PUT(islands, zu_ptbl);
    if (types) zu_free(types, "surface type array");
}

}  // namespace

// The caller releases the result with brep_to_csg_free. Null comes back for a missing or open
// B-rep, for a halted conversion and when no island could be simplified; msgs may be null.
zu_ptbl *brep_to_csg(zu_vls *msgs, const ON_Brep *brep) {
    if (!brep) return nullptr;
    for (int i = 0; i < brep->m_T.Count(); ++i) {
        if (brep->m_T[i].m_type == ON_BrepTrim::boundary) {
            if (msgs) zu_vls_printf(msgs, "Found unmated trim curve - B-Rep is probably not a solid, skip.\n");
            return nullptr;
        }
    }
    zu_ptbl *islands;
    ZU_GET(islands, zu_ptbl);
    zu_ptbl_init(islands, 8, "subbrep table");
    int32_t *types = sr_surface_types(*brep);
    int32_t obj_cnt = 0;
    int csg_islands = 0;
    std::set<int> unassigned;
    for (int i = 0; i < brep->m_L.Count(); ++i) unassigned.insert(i);

    // Meant for an island that is not yet in the table: it is released by itself first and would
    // be released twice if it had been inserted.
    auto give_up = [&](subbrep_island_data *island) -> zu_ptbl * {
        subbrep_island_free(island);
        release_table(islands, types);
        return nullptr;
    };

    // The loop ends only because island_discover takes the loops of each island out of unassigned.
    while (!unassigned.empty()) {
        subbrep_island_data *island = subbrep_island_init(brep);
        island->obj_cnt = &obj_cnt;
        island->face_surface_types = types;
        const bool planar = island_discover(island, unassigned);
        // key points into the island's own string, so messages that use it are printed before the
        // island is released.
        const char *key = zu_vls_addr(island->key);
        if (!planar) {
            if (msgs) zu_vls_printf(msgs, "Note - non-planer island mating loop in %s, haulting conversion\n", key);
            return give_up(island);
        }
        const int sense = island_sense(island);
        if (sense == -2) {
            if (msgs) zu_vls_printf(msgs, "Self intersecting island %s, haulting conversion\n", key);
            return give_up(island);
        }
        if (island_surface_code(island) == SR_SURF_GENERAL) {
            if (msgs)
                zu_vls_printf(msgs, "Note - general surface present in island %s - representing as B-Rep\n", key);
            make_brep_island(island, sense);
            zu_ptbl_ins(islands, island);
            continue;
        }
        bool split = island_shoals(msgs, island);
        if (split) {
            if (island_nucleus(island)) {
                // With children left beside the nucleus the island is a combination; alone, the
                // nucleus gives the island its type.
                if (island->nucleus) island->type = island->children->count > 0 ? SR_COMB : island->nucleus->type;
            } else {
                zu_log("failed to find island nucleus: %s\n", key);
                split = false;
            }
        }
        // This also covers a failed nucleus: shoals that did fit are dropped, because the B-rep
        // stands for the whole island.
        if (!split) drop_children(island);
        // obj_cnt is not wound back after a failed split, so ids drawn for dropped shoals count
        // towards the limit as well.
        if (obj_cnt > SR_ID_LIMIT) {
            if (msgs)
                zu_vls_printf(msgs,
                              "Error - brep converted to more than %d implicits - not currently a good CSG candidate\n",
                              obj_cnt - 1);
            return give_up(island);
        }
        if (!split) {
            if (msgs) zu_vls_printf(msgs, "Note - split of %s unsuccessful, making brep\n", key);
            make_brep_island(island, sense);
        } else {
            // A disagreement between the two determinations is only logged; the nucleus keeps its
            // operation.
            const char op = island->nucleus && island->nucleus->params ? island->nucleus->params->bool_op : 0;
            if ((sense == 1 && op == '-') || (sense == -1 && op == 'u'))
                zu_log("Warning - csg and brep boolean determinations do not match: %s\n", key);
            island_brep_build(island);
            ++csg_islands;
        }
        zu_ptbl_ins(islands, island);
    }

    // A table of nothing but B-reps would be no gain over the input, so it is released and null
    // returned.
    if (csg_islands == 0) {
        if (msgs) zu_vls_printf(msgs, "%*sNote - no successful simplifications\n", 2, " ");
        release_table(islands, types);
        return nullptr;
    }
    // The links are made between islands, so the table has to be complete.
    island_links(islands);
    return islands;
}

void brep_to_csg_free(zu_ptbl *islands) {
    if (!islands) return;
    int32_t *types = nullptr;
    // The table has no pointer to the shared type array, so it is fetched from the first island
    // before release_table frees the islands. An empty table leaves it null.
    if (islands->count > 0)
        types = static_cast<subbrep_island_data *>(ZU_PTBL_GET(islands, 0))->face_surface_types;
    release_table(islands, types);
}
