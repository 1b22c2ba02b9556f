// The tessellation state: creation, destruction, accessors, tolerances and the working limits
// derived from them.
#include <math.h>
#include <nurbsolid/cdt_mesh.h>

#include <algorithm>

namespace {

// The zero tolerance: a tolerance counts as set above it and as unset below it.
constexpr double kZeroTol = 2.3283064365386963e-10;
// The smallest turn of the normal along one piece that the tolerances can ask for, 0.05 degrees:
// below it a curved surface would take millions of triangles.
constexpr double kMinTurn = 0.05 * M_PI / 180.0;

bool is_set(double x) {
    return x > kZeroTol;
}
bool is_unset(double x) {
    return x < kZeroTol;
}

void tol_unset(zg_tess_tol *t) {
    t->abs = t->rel = t->norm = -1.0;
    t->absmax = t->absmin = t->relmax = t->relmin = -1.0;
    t->lmax = t->lmin = -1.0;
}

// The length of the diagonal of the working copy's box (the kit has no tight box query; the
// ordinary box of the B-rep serves); 0 without a working copy.
double brep_diagonal(const ON_Brep_CDT_Context *s) {
    ON_BoundingBox bbox;
    if (s->work_brep) s->work_brep->GetBoundingBox(bbox);
    return bbox.IsValid() ? bbox.Diagonal().Length() : 0.0;
}

}  // namespace

ON_Brep_CDT_Context::~ON_Brep_CDT_Context() {
    // Edge pieces share one NURBS form per edge: free each form once
    std::set<ON_NurbsCurve *> curves;
    for (auto &entry : edge_segments) {
        for (bedge_seg *seg : entry.second) {
            if (seg->nurbs_curve) curves.insert(seg->nurbs_curve);
            delete seg;
        }
    }
    for (ON_NurbsCurve *c : curves) delete c;
    // Face meshes and trees go before the points and normals they refer to
    face_trees_2d.clear();
    face_trees_3d.clear();
    face_meshes.clear();
    if (point_origins) {
        for (auto &entry : *point_origins) delete entry.second;
    }
    // A point registered twice is still freed once
    std::set<ON_3dPoint *> owned;
    if (owned_points) owned.insert(owned_points->begin(), owned_points->end());
    if (owned_normals) owned.insert(owned_normals->begin(), owned_normals->end());
    for (ON_3dPoint *p : owned) delete p;
    delete work_brep;
}

FaceMesh &cdt_face_mesh(ON_Brep_CDT_Context *s, int face) {
    return s->face_meshes.try_emplace(face).first->second;
}

void cdt_tol_derive(ON_Brep_CDT_Context *s) {
    zg_tess_tol &t = s->tess_tol;
    // The relative tolerance as the caller gave it: the default written below stands in for it
    // only when no absolute one is given either.
    const double rel_given = t.rel;

    // Absolute limits first
    if (is_set(t.abs)) {
        s->len_max = t.abs;
    } else if (is_unset(t.abs) && is_set(t.absmax)) {
        s->len_max = t.absmax;
    }
    if (is_set(t.absmin)) s->len_min = t.absmin;

    // Relative limits from the size of the working copy where an absolute one is missing
    if (is_unset(s->len_max) || is_unset(s->len_min)) {
        if (is_unset(t.rel) && is_unset(t.relmax) && is_unset(t.relmin) && is_unset(t.lmax) &&
            is_unset(t.lmin)) {
            t.rel = 0.01;
        }
        const double diag = brep_diagonal(s);
        if (is_set(t.rel)) {
            if (is_unset(t.relmax)) s->len_max = diag * t.rel;
            if (is_unset(t.relmin)) s->len_min = diag * t.rel * 0.01;
        }
        if (is_unset(s->len_max) && is_set(t.relmax)) s->len_max = diag * t.relmax;
        if (is_unset(s->len_min) && is_set(t.relmin)) s->len_min = diag * t.relmin;
    }

    if (s->len_min > s->len_max) s->len_max = s->len_min;
    s->norm_cos = is_set(t.norm) ? cos(t.norm) : -1.0;

    // The deviation of the mesh from the surfaces, as the primitives' tessellations bound it: the
    // absolute tolerance is a distance, the relative one a part of the object's radius.
    // The relative tolerance bounds the deviation against the object's radius and, as the
    // primitives bound it against their own radii, against each surface's and edge's radius of
    // curvature: a chord strays from a circle of radius R by R (1 - cos(a / 2)) where the circle
    // turns by a, so it turns by at most 2 acos(1 - rel).
    s->dist_max = -1.0;
    double turn = -1.0;
    if (is_set(t.abs)) s->dist_max = t.abs;
    if (is_set(rel_given) || (s->dist_max < 0 && is_set(t.rel))) {
        const double d = 0.5 * brep_diagonal(s) * t.rel;
        if (d > kZeroTol && (s->dist_max < 0 || d < s->dist_max)) s->dist_max = d;
        if (t.rel < 1.0) turn = 2.0 * acos(1.0 - t.rel);
    }
    if (is_set(t.norm) && (turn < 0 || t.norm < turn)) turn = t.norm;
    s->turn_cos = turn > 0 ? cos(std::max(turn, kMinTurn)) : -1.0;
}

extern "C" {

ON_Brep_CDT_Context *ON_Brep_CDT_Create(const ON_Brep *brep, const char *objname) {
    auto *s = new ON_Brep_CDT_Context;
    s->source_brep = brep;
    s->object_name = objname ? objname : "(NULL)";
    tol_unset(&s->tess_tol);
    s->owned_points = std::make_unique<std::vector<ON_3dPoint *>>();
    s->owned_normals = std::make_unique<std::vector<ON_3dPoint *>>();
    s->vertex_points = std::make_unique<std::map<int, ON_3dPoint *>>();
    s->vertex_normals = std::make_unique<std::map<int, ON_3dPoint *>>();
    s->point_normals = std::make_unique<std::map<ON_3dPoint *, ON_3dPoint *>>();
    s->edge_points = std::make_unique<std::set<ON_3dPoint *>>();
    s->mesh_index_points = std::make_unique<std::map<int, ON_3dPoint *>>();
    s->point_origins = std::make_unique<std::map<ON_3dPoint *, point_origin *>>();
    return s;
}

void ON_Brep_CDT_Destroy(ON_Brep_CDT_Context *s) {
    delete s;
}

const char *ON_Brep_CDT_ObjName(ON_Brep_CDT_Context *s) {
    return s->object_name;
}

int ON_Brep_CDT_Status(ON_Brep_CDT_Context *s) {
    return s->status;
}

ON_Brep *ON_Brep_CDT_Brep(ON_Brep_CDT_Context *s) {
    return s->work_brep;
}

void ON_Brep_CDT_Tol_Set(ON_Brep_CDT_Context *s, const zg_tess_tol *t) {
    if (!s) return;
    if (t) {
        s->tess_tol = *t;
    } else {
        tol_unset(&s->tess_tol);
    }
    s->len_max = s->len_min = s->norm_cos = s->dist_max = s->turn_cos = -1.0;
    if (s->work_brep) cdt_tol_derive(s);
}

void ON_Brep_CDT_Tol_Get(zg_tess_tol *t, const ON_Brep_CDT_Context *s) {
    if (!t) return;
    if (s) {
        *t = s->tess_tol;
    } else {
        tol_unset(t);
    }
}

}  // extern "C"
