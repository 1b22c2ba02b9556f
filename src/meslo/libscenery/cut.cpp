// The cut method: meshes on the cut ray are flagged, a thin blue strip marks the ray, and the
// surfaces behind the vertical plane through it are coloured by their flags.

#include <math.h>

#include <scenery/cut.h>
#include <scenery/mesh.h>
#include <zu/malloc.h>
#include <zu/scan.h>

#include "cut_plane.h"
#include "vector.h"

using scenery::dot;

namespace {

// Returns null after each hit, so the shot carries on and flags the meshes behind the first one
// too.
void *render_cut_flag_hit(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *tri, void *) {
    auto *mesh = static_cast<meslo_mesh_s *>(tri->user);
    // The OR keeps the other bits, such as the selected flag that render_cut_work reads as well.
    if (mesh) mesh->flags |= MESLO_MESH_FLAG_CUT;
    return nullptr;
}

void *render_cut_marker_hit(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *, void *) {
    // Any non-null result accepts the hit: the marker triangles carry no mesh.
    return reinterpret_cast<void *>(1);
}

// Accepts the first hit offered and copies it out through ptr. It returns the record and not the
// mesh, because a null mesh would read as a refusal.
void *render_cut_plane_hit(tie_shot_ray_s *, tie_hit_s *hit, tie_triangle_s *tri, void *ptr) {
    auto *out = static_cast<scenery::plane_hit_s *>(ptr);
    out->hit = *hit;
    out->mesh = static_cast<meslo_mesh_s *>(tri->user);
    return out;
}

// Shoots at the marker before the scene, with the ray still unmoved, so the strip shows even
// through surfaces in front of it. Where nothing is hit the pixel keeps its value.
void render_cut_work(render_s *render, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    auto *cut = static_cast<render_cut_t *>(render->data);
    tie_hit_s marker;
    if (tie_work_double(&cut->tie, ray, &marker, render_cut_marker_hit, nullptr)) {
        pixel[0] = 0.0;
        pixel[1] = 0.0;
        pixel[2] = 1.0;
        return;
    }
    // Moves the caller's ray itself; the scene shot then starts on the plane and does not meet
    // what lies on the viewer's side.
    if (!scenery::onto_plane(cut->plane, cut->plane_offset, ray)) return;
    scenery::plane_hit_s found;
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_cut_plane_hit, &found)) return;
    const fastf_t f = 0.9 * fabs(dot(ray->dir, found.hit.normal));
    const uint32_t flags = found.mesh ? found.mesh->flags : 0;
    fastf_t factor[3];
    // A mesh with only the cut flag gets (0.9, 0.2, 0.2), one with only the selected flag (0.2,
    // 0.2, 0.9), one with both (0.9, 0.2, 0.9).
    if (!(flags & (MESLO_MESH_FLAG_CUT | MESLO_MESH_FLAG_SELECTED))) {
        factor[0] = 0.8;
        factor[1] = 0.8;
        factor[2] = 0.7;
    } else {
        factor[0] = (flags & MESLO_MESH_FLAG_CUT) ? 0.9 : 0.2;
        factor[1] = 0.2;
        factor[2] = (flags & MESLO_MESH_FLAG_SELECTED) ? 0.9 : 0.2;
    }
    // The 0.1 keeps edge-on surfaces from going black. An unflagged surface met head-on has f =
    // 0.9 and gives 0.82, 0.82, 0.73.
    for (int k = 0; k < 3; ++k) pixel[k] = f * factor[k] + 0.1;
}

void render_cut_free(render_s *render) {
    auto *cut = static_cast<render_cut_t *>(render->data);
    tie_free_double(&cut->tie);
    zu_free(cut, "render_cut_free");
    render->data = nullptr;
}

}  // namespace

// Parses before it allocates or installs anything, so a return of -1 leaves render as it was. The
// scene engine must be ready for shots, as one is fired here.
extern "C" int32_t render_cut_init(render_s *render, const char *params) {
    if (!params) return -1;
    point_t p;
    vect_t d;
    if (zu_sscanf(params, "#(%lf %lf %lf) #(%lf %lf %lf)", &p[0], &p[1], &p[2], &d[0], &d[1], &d[2]) != 6)
        return -1;
    scenery::unitize(d);

    // Flag every mesh on the cut ray.
    tie_shot_ray_s ray{};
    for (int k = 0; k < 3; ++k) {
        ray.origin[k] = p[k];
        ray.dir[k] = d[k];
    }
    ray.level = 0;
    tie_hit_s hit;
    tie_work_double(render->tie, &ray, &hit, render_cut_flag_hit, nullptr);

    const tie_instance_s *scene = render->tie;
    const vect_t to_centre = {p[0] - scene->center[0], p[1] - scene->center[1], p[2] - scene->center[2]};
    // No point of the scene's bounding sphere is farther than this from p. With p 10 from the
    // centre and a radius of 5, the strip is 15 long and h is 0.05.
    const fastf_t length = sqrt(dot(to_centre, to_centre)) + scene->radius;
    const fastf_t h = 0.01 * scene->radius;

    auto *cut = static_cast<render_cut_t *>(zu_calloc(1, sizeof(render_cut_t), "render_cut_t " __FILE__));
    for (int k = 0; k < 3; ++k) {
        cut->ray_pos[k] = p[k];
        cut->ray_dir[k] = d[k];
    }
    scenery::vertical_plane(d, p, cut->plane, &cut->plane_offset);

    // The marker: a strip 2h high along the cut ray.
    point_t q;
    for (int k = 0; k < 3; ++k) q[k] = p[k] + length * d[k];
    double v[6][3];
    for (int k = 0; k < 3; ++k) {
        // Only z is offset, so the strip stands in the vertical plane through the ray. Both
        // triangles share the diagonal from p - h to q + h.
        const double z = k == 2 ? h : 0.0;
        v[0][k] = p[k] - z;
        v[1][k] = q[k] - z;
        v[2][k] = q[k] + z;
        v[3][k] = p[k] - z;
        v[4][k] = q[k] + z;
        v[5][k] = p[k] + z;
    }
    auto **list = static_cast<double **>(zu_malloc(6 * sizeof(double *), "cutting plane triangles"));
    for (int i = 0; i < 6; ++i) list[i] = v[i];
    tie_init_double(&cut->tie, 2, TIE_KDTREE_MIDPOINT);
    tie_push_double(&cut->tie, list, 2, nullptr, 0);
    zu_free(list, "cutting plane triangles");
    tie_prep_double(&cut->tie);

    render->work = render_cut_work;
    render->free = render_cut_free;
    render->data = cut;
    return 0;
}
