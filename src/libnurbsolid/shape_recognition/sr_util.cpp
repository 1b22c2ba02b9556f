// Records of the B-rep to CSG conversion: islands, shoals and piece parameters, and the key text.
#include "sr_internal.h"

#include <zu/malloc.h>

#include <cfloat>

// Creates, fills and frees the records that the conversion's phases pass along. An island starts
// with a nucleus shoal, empty tables and an empty key, and a shoal starts with its own parameter
// record and an empty sub_params table. Freeing follows the same tree from the leaves up:
// parameter arrays, then shoals, then the tables that list them, then the island. The links from a
// shoal to its island and from parameters to their shoal are plain back pointers and own nothing.
int32_t *sr_int_array(const std::set<int> &values, int32_t *count, const char *label) {
    *count = static_cast<int32_t>(values.size());
    // An empty set is a null array: the allocator refuses a count of zero.
    if (values.empty()) return nullptr;
    auto *a = static_cast<int32_t *>(zu_calloc(values.size(), sizeof(int32_t), label));
    int i = 0;
    for (int v : values) a[i++] = v;
    return a;
}

void sr_set_planes(csg_object_params *params, const ON_SimpleArray<ON_Plane> &planes) {
    params->plane_cnt = static_cast<uint64_t>(planes.Count());
    params->planes = static_cast<double(*)[4]>(zu_calloc(params->plane_cnt, sizeof(double[4]), "planes"));
    for (int i = 0; i < planes.Count(); ++i) {
        const ON_3dVector n = planes[i].Normal();
        params->planes[i][0] = n.x;
        params->planes[i][1] = n.y;
        params->planes[i][2] = n.z;
        // The product of two vectors is their dot product here: the normal (0, 0, 1) with the
        // origin (3, 4, 5) gives d = 5.
        params->planes[i][3] = n * ON_3dVector(planes[i].Origin());
    }
}

// Overwrites the whole record without freeing anything, so obj must not still own planes, faces or
// verts.
void csg_object_params_init(csg_object_params *obj, subbrep_shoal_data *shoal) {
    *obj = csg_object_params{};
    obj->shoal = shoal;
    obj->csg_type = 0;
    obj->negative = 0;
    obj->csg_id = -1;
    obj->bool_op = 0;
    obj->planes = nullptr;
    obj->faces = nullptr;
    obj->verts = nullptr;
}

// The new shoal only points at its island; it is not added to the children table, which is left to
// the caller.
subbrep_shoal_data *subbrep_shoal_init(subbrep_island_data *island) {
    subbrep_shoal_data *shoal;
    ZU_GET(shoal, subbrep_shoal_data);
    shoal->island = island;
    ZU_GET(shoal->params, csg_object_params);
    csg_object_params_init(shoal->params, shoal);
    ZU_GET(shoal->sub_params, zu_ptbl);
    zu_ptbl_init(shoal->sub_params, 8, "sub_params table");
    return shoal;
}

subbrep_island_data *subbrep_island_init(const ON_Brep *brep) {
    subbrep_island_data *island;
    ZU_GET(island, subbrep_island_data);
    island->type = SR_BREP;
    island->brep = brep;
    // The box starts inverted, so the first finite point or box merged by minimum and maximum
    // replaces both corners.
    island->bbox = new ON_BoundingBox(ON_3dPoint(DBL_MAX, DBL_MAX, DBL_MAX), ON_3dPoint(-DBL_MAX, -DBL_MAX, -DBL_MAX));
    island->nucleus = subbrep_shoal_init(island);
    ZU_GET(island->children, zu_ptbl);
    zu_ptbl_init(island->children, 8, "children table");
    ZU_GET(island->subtractions, zu_ptbl);
    zu_ptbl_init(island->subtractions, 8, "children table");
    ZU_GET(island->key, zu_vls);
    zu_vls_init(island->key);
    return island;
}

namespace {

void params_free(csg_object_params *p) {
    if (!p) return;
    if (p->planes) zu_free(p->planes, "planes");
    if (p->faces) zu_free(p->faces, "faces");
    if (p->verts) zu_free(p->verts, "verts");
    ZU_PUT(p, csg_object_params);
}

}  // namespace

// Frees what the shoal owns but not the shoal itself, which the caller returns with ZU_PUT.
void shoal_contents_free(subbrep_shoal_data *shoal) {
    if (!shoal) return;
    params_free(shoal->params);
    shoal->params = nullptr;
    if (shoal->sub_params) {
        for (int64_t i = 0; i < shoal->sub_params->count; ++i)
            params_free(static_cast<csg_object_params *>(ZU_PTBL_GET(shoal->sub_params, i)));
        zu_ptbl_free(shoal->sub_params);
        ZU_PUT(shoal->sub_params, zu_ptbl);
        shoal->sub_params = nullptr;
    }
    if (shoal->loops) zu_free(shoal->loops, "shoal loops");
    shoal->loops = nullptr;
    shoal->loops_cnt = 0;
}

void subbrep_island_free(subbrep_island_data *island) {
    if (!island) return;
    // The B-rep is borrowed from the caller of subbrep_island_init, while local_brep is owned and
    // deleted.
    island->brep = nullptr;
    delete island->local_brep;
    island->local_brep = nullptr;
    delete island->bbox;
    island->bbox = nullptr;
    if (island->nucleus) {
        shoal_contents_free(island->nucleus);
        ZU_PUT(island->nucleus, subbrep_shoal_data);
    }
    if (island->key) {
        zu_vls_free(island->key);
        ZU_PUT(island->key, zu_vls);
    }
    if (island->children) {
        for (int64_t i = 0; i < island->children->count; ++i) {
            auto *s = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(island->children, i));
            if (!s) continue;
            shoal_contents_free(s);
            ZU_PUT(s, subbrep_shoal_data);
        }
        zu_ptbl_free(island->children);
        ZU_PUT(island->children, zu_ptbl);
    }
    // Only the table goes: its entries are not freed here.
    if (island->subtractions) {
        zu_ptbl_free(island->subtractions);
        ZU_PUT(island->subtractions, zu_ptbl);
    }
    int32_t *arrays[6] = {island->faces, island->loops, island->fol, island->fil, island->ignore_verts,
                          island->ignore_edges};
    for (int32_t *a : arrays)
        if (a) zu_free(a, "island array");
    ZU_PUT(island, subbrep_island_data);
}

// Appends to whatever the key already holds: the values 3, 7, 12 add "3,7,12", and a count of 0
// adds nothing.
extern "C" void set_key(struct zu_vls *key, int32_t count, const int32_t *values) {
    if (!key || !values) return;
    for (int32_t i = 0; i < count; ++i) {
        zu_vls_printf(key, "%d", values[i]);
        if (i + 1 < count) zu_vls_printf(key, "%c", ',');
    }
}
