// VRML 2.0 scene conversion: every Box, Cone, Cylinder, Sphere and mesh of the parsed scene
// becomes one solid (s0, s1, ...) in one region (r0, r1, ...) of its Material's colour, with the
// Transforms above it applied, and the regions are united in "all".

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <dbwrite/wdb.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zg/vert_tree.h>
#include <zu/list.h>
#include <zu/log.h>

#include "face_cut.h"
#include "vrml.h"

namespace {

constexpr uint32_t kModelVrml = 26;  // ZU_MIME_MODEL_VRML

bool is_geometry(uint32_t type) {
    return type == VRML_BOX || type == VRML_CONE || type == VRML_CYLINDER ||
           type == VRML_SPHERE || type == VRML_INDEXED_FACE_SET || type == VRML_INDEXED_LINE_SET;
}

void push3(std::vector<double> &v, double x, double y, double z) {
    v.insert(v.end(), {x, y, z});
}

// The colour byte of a diffuse component; values outside 0..1 (or not numbers) are clamped.
unsigned char colour_byte(float c) {
    const double v = std::trunc(static_cast<double>(c) * 255.0);
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<unsigned char>(v);
}

// The image of p under the rotation matrix m (its columns the images of the axes), or under
// its inverse, the transpose.
void turn(const fastf_t *m, const double p[3], double out[3]) {
    const double q[3] = {(m[0] * p[0] + m[4] * p[1] + m[8] * p[2]) / m[15],
                         (m[1] * p[0] + m[5] * p[1] + m[9] * p[2]) / m[15],
                         (m[2] * p[0] + m[6] * p[1] + m[10] * p[2]) / m[15]};
    std::copy(q, q + 3, out);
}
void turn_back(const fastf_t *m, const double p[3], double out[3]) {
    const double q[3] = {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2],
                         m[8] * p[0] + m[9] * p[1] + m[10] * p[2]};
    std::copy(q, q + 3, out);
}

double dot(const double *a, const double *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Turns two conjugate semi-axes a, b of an ellipse into its perpendicular principal axes (the
// same ellipse, a rotation of its parameter); false when they were perpendicular already.
bool make_perpendicular(double *a, double *b) {
    const double ab = dot(a, b), aa = dot(a, a), bb = dot(b, b);
    if (fabs(ab) <= 1e-12 * sqrt(aa * bb)) return false;
    const double theta = 0.5 * atan2(2 * ab, aa - bb), c = cos(theta), s = sin(theta);
    for (int k = 0; k < 3; ++k) {
        const double ak = a[k], bk = b[k];
        a[k] = c * ak + s * bk;
        b[k] = -s * ak + c * bk;
    }
    return true;
}

// After a scale that is not uniform in the frame of the axes, the axes of a sphere or of a
// cylinder's and cone's ends are no longer perpendicular, as the primitives need: they become
// the principal axes of the same ellipsoid or ellipses.
void restore_axes(vrml_node *n) {
    double *p = n->params.data();
    if (n->type == VRML_SPHERE && n->params.size() >= 12) {
        for (int sweep = 0; sweep < 30; ++sweep) {
            bool turned = make_perpendicular(p + 3, p + 6);
            turned = make_perpendicular(p + 3, p + 9) || turned;
            turned = make_perpendicular(p + 6, p + 9) || turned;
            if (!turned) break;
        }
    } else if (n->type == VRML_CYLINDER && n->params.size() >= 12) {
        make_perpendicular(p + 6, p + 9);
    } else if (n->type == VRML_CONE && n->params.size() >= 18) {
        make_perpendicular(p + 6, p + 9);
        make_perpendicular(p + 12, p + 15);
    }
}

// Applies one Transform to every node with parameters below it, as VRML composes it: a point p
// becomes T C R SR S SR^-1 C^-1 p, with the translation T, the centre C, the rotation R and the
// scale S in the frame of the scale orientation SR. The parameters of meshes and Boxes are
// points; those of Cones, Cylinders and Spheres are their first point (V, the base or centre)
// and vectors, which take only R SR S SR^-1.
void apply_transform(const vrml_node *t) {
    std::vector<vrml_node *> below;
    vrml_node_flatten(t->children, below);
    const fastf_t *r = t->matrix;
    mat_t sr;
    vrml_rotation_matrix(t->scale_orientation, sr);
    for (vrml_node *n : below) {
        if (n->params.empty()) continue;
        const bool all_points = n->mesh || n->type == VRML_BOX;
        for (size_t i = 0; i + 2 < n->params.size(); i += 3) {
            double *p = &n->params[i];
            const bool point = all_points || i == 0;
            double q[3];
            for (int k = 0; k < 3; ++k) q[k] = p[k] - (point ? t->center[k] : 0.0);
            turn_back(sr, q, q);
            for (int k = 0; k < 3; ++k) q[k] *= t->scale[k];
            turn(sr, q, q);
            turn(r, q, q);
            for (int k = 0; k < 3; ++k) p[k] = q[k] + (point ? t->center[k] + t->translation[k] : 0.0);
        }
        if (!all_points) restore_axes(n);
        // A mirroring scale turns the faces inside out: their triangles are turned back.
        if (n->type == VRML_INDEXED_FACE_SET && t->scale[0] * t->scale[1] * t->scale[2] < 0)
            for (size_t i = 0; i + 9 <= n->params.size(); i += 9)
                std::swap_ranges(n->params.begin() + i + 3, n->params.begin() + i + 6, n->params.begin() + i + 6);
    }
}

// Gives the colour of the first Material below each Shape to the Shape's direct children.
void shape_colours(const std::vector<vrml_node *> &list) {
    for (const vrml_node *shape : list) {
        if (shape->type != VRML_SHAPE) continue;
        std::vector<vrml_node *> below;
        vrml_node_flatten(shape->children, below);
        for (const vrml_node *n : below) {
            if (n->type != VRML_MATERIAL) continue;
            for (vrml_node *child : shape->children)
                std::copy(n->diffuse_color, n->diffuse_color + 3, child->diffuse_color);
            break;
        }
    }
}

// Whether every edge of the triangles (three vertex indices each) is used by exactly two.
bool closed(const std::vector<int> &faces) {
    std::vector<std::pair<int, int>> edges;
    edges.reserve(faces.size());
    for (size_t t = 0; t < faces.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = faces[t + k], b = faces[t + (k + 1) % 3];
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        if (j - i != 2) return false;
        i = j;
    }
    return !edges.empty();
}

// Writes the mesh node's triangles as a BoT; false when no triangle is left. A face set that
// says it is "solid", or whose triangles close, is a solid; any other is a surface.
bool write_mesh(rt_wdb *wdbp, zg_vert_tree *tree, const vrml_node *n, const char *solid) {
    std::vector<int> faces;
    for (size_t i = 0; i + 9 <= n->params.size(); i += 9) {
        int idx[3];
        for (int k = 0; k < 3; ++k) {
            const double *p = &n->params[i + 3 * k];
            idx[k] = static_cast<int>(zg_vert_tree_add(tree, p[0], p[1], p[2], 0.0));
        }
        if (idx[0] != idx[1] && idx[1] != idx[2] && idx[0] != idx[2]) faces.insert(faces.end(), idx, idx + 3);
    }
    const bool is_solid = n->type != VRML_INDEXED_FACE_SET || n->solid || closed(faces);
    if (!faces.empty())
        mk_bot(wdbp, solid, is_solid ? RT_BOT_SOLID : RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, tree->vert_count,
               faces.size() / 3, tree->the_array, faces.data(), nullptr, nullptr);
    zg_vert_tree_clean(tree);
    return !faces.empty();
}

void write_solid(rt_wdb *wdbp, const vrml_node *n, const char *solid) {
    const double *p = n->params.data();
    switch (n->type) {
        case VRML_BOX:
            mk_arb8(wdbp, solid, p);
            break;
        case VRML_CONE:
            mk_tgc(wdbp, solid, p, p + 3, p + 6, p + 9, p + 12, p + 15);
            break;
        case VRML_CYLINDER:
            mk_tgc(wdbp, solid, p, p + 3, p + 6, p + 9, p + 6, p + 9);
            break;
        case VRML_SPHERE:
            mk_ell(wdbp, solid, p, p + 3, p + 6, p + 9);
            break;
        default:
            break;
    }
}

}  // namespace

void vrml_rotate_params(vrml_node *node) {
    const double c = 0.0007963267107332633, s = 0.9999996829318346;
    for (size_t i = 0; i + 2 < node->params.size(); i += 3) {
        double *p = &node->params[i];
        const double y = p[1] * c - p[2] * s, z = p[1] * s + p[2] * c;
        p[1] = y;
        p[2] = z;
    }
    node->params[1] += node->height / 2.0;
}

namespace {

// The points of one face of a mesh node, the corners that repeat the one before them (or, at the
// end, the first) passed over; false when an index names no point of the list.
bool face_points(const vrml_node *node, const int32_t *first, const int32_t *last, std::vector<double> &pts) {
    const size_t count = node->points.size() / 3;
    pts.clear();
    for (const int32_t *i = first; i != last; ++i) {
        if (*i < 0 || static_cast<size_t>(*i) >= count) return false;
        const float *p = &node->points[3 * static_cast<size_t>(*i)];
        const size_t n = pts.size();
        if (n && pts[n - 3] == p[0] && pts[n - 2] == p[1] && pts[n - 1] == p[2]) continue;
        push3(pts, p[0], p[1], p[2]);
    }
    while (pts.size() > 3 && std::equal(pts.begin(), pts.begin() + 3, pts.end() - 3)) pts.resize(pts.size() - 3);
    return true;
}

// A line set's coordinates in threes of indices, the -1 that end its lines passed over.
void line_set_vertices(vrml_node *node) {
    std::vector<int32_t> ix;
    for (int32_t i : node->coord_index)
        if (i != -1) ix.push_back(i);
    const size_t count = node->points.size() / 3;
    for (size_t i = 0; i + 3 <= ix.size(); i += 3) {
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside = inside && ix[i + k] >= 0 && static_cast<size_t>(ix[i + k]) < count;
        if (!inside) continue;
        for (int k = 0; k < 3; ++k) {
            const float *p = &node->points[3 * static_cast<size_t>(ix[i + k])];
            push3(node->params, p[0], p[1], p[2]);
        }
    }
}

}  // namespace

void vrml_face_vertices(vrml_node *node) {
    if (node->type == VRML_INDEXED_LINE_SET) {
        line_set_vertices(node);
        return;
    }
    // Each face, ended by -1 or by the list's end, becomes its own triangles; a face that names
    // a point outside the list is passed over.
    const std::vector<int32_t> &ix = node->coord_index;
    std::vector<double> pts;
    std::vector<int> triangles;
    for (size_t start = 0; start < ix.size();) {
        size_t end = start;
        while (end < ix.size() && ix[end] != -1) ++end;
        if (face_points(node, ix.data() + start, ix.data() + end, pts)) {
            triangles.clear();
            gcv_face_cut(pts, node->convex, triangles);
            for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
                // Faces wound clockwise seen from their front ("ccw FALSE") are turned.
                const int order[3] = {triangles[t], node->ccw ? triangles[t + 1] : triangles[t + 2],
                                      node->ccw ? triangles[t + 2] : triangles[t + 1]};
                for (int c : order) push3(node->params, pts[3 * c], pts[3 * c + 1], pts[3 * c + 2]);
            }
        }
        start = end + 1;
    }
}

void vrml_node_params(const std::vector<vrml_node *> &nodes) {
    for (vrml_node *n : nodes) {
        switch (n->type) {
            case VRML_BOX: {
                const double hx = n->size[0] / 2.0, hy = n->size[1] / 2.0, hz = n->size[2] / 2.0;
                const double corners[8][3] = {{hx, -hy, -hz}, {hx, hy, -hz},  {hx, hy, hz},   {hx, -hy, hz},
                                              {-hx, -hy, -hz}, {-hx, hy, -hz}, {-hx, hy, hz}, {-hx, -hy, hz}};
                for (const auto &c : corners) push3(n->params, c[0], c[1], c[2]);
                break;
            }
            case VRML_CONE:
                push3(n->params, 0, 0, 0);
                push3(n->params, 0, 0, n->height);
                push3(n->params, 0.001, 0, 0);
                push3(n->params, 0, 0.001, 0);
                push3(n->params, n->bottom_radius, 0, 0);
                push3(n->params, 0, n->bottom_radius, 0);
                vrml_rotate_params(n);
                break;
            case VRML_CYLINDER:
                push3(n->params, 0, 0, 0);
                push3(n->params, 0, 0, n->height);
                push3(n->params, n->radius, 0, 0);
                push3(n->params, 0, n->radius, 0);
                vrml_rotate_params(n);
                break;
            case VRML_SPHERE:
                push3(n->params, 0, 0, 0);
                push3(n->params, n->radius, 0, 0);
                push3(n->params, 0, n->radius, 0);
                push3(n->params, 0, 0, n->radius);
                break;
            case VRML_INDEXED_FACE_SET:
            case VRML_INDEXED_LINE_SET:
                // A mesh whose first child is not a Coordinate is passed over.
                if (n->children.empty() || n->children[0]->type != VRML_COORDINATE) break;
                n->points = n->children[0]->points;
                vrml_face_vertices(n);
                break;
            default:
                break;
        }
    }
}

int vrml_read_scene(vrml_parser &p, const char *path) {
    const int version = vrml_file_version(path);
    if (version != 2) {
        zu_log(version == 1 ? "Does not have support for vrml version 1\n"
                            : "Can not open or identify the file type\n");
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vrml_parse_text(p, bytes);
    return 1;
}

int vrml_read(gcv_context *context, const gcv_opts *opts, const void *, const char *path) {
    vrml_parser p;
    if (!vrml_read_scene(p, path)) return 0;
    std::string().swap(p.text);

    std::vector<vrml_node *> list;
    vrml_node_flatten(p.top, list);
    vrml_node_params(list);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->type == VRML_TRANSFORM) apply_transform(*it);
    shape_colours(list);

    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        zu_log("Cannot open input file (%s)\n", path);
        perror("libconv");
        return 0;
    }
    fclose(fp);

    zu_list all_members;
    ZU_LIST_INIT(&all_members);
    zg_vert_tree *tree = zg_vert_tree_create();
    int count = -1;
    int region_id = 1000;
    for (const vrml_node *n : list) {
        if (!is_geometry(n->type) || n->params.empty()) continue;
        const unsigned char rgb[3] = {colour_byte(n->diffuse_color[0]), colour_byte(n->diffuse_color[1]),
                                      colour_byte(n->diffuse_color[2])};
        ++count;
        const std::string solid = "s" + std::to_string(count);
        const std::string region = "r" + std::to_string(count);
        if (n->mesh) {
            if (!write_mesh(wdbp, tree, n, solid.c_str())) {
                --count;
                continue;
            }
        } else {
            write_solid(wdbp, n, solid.c_str());
        }
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember(solid.c_str(), &members, nullptr, WMOP_UNION);
        mk_comb(wdbp, region.c_str(), &members, 1, nullptr, nullptr, rgb, region_id, 0, 1, 100, 0, 0, 0);
        mk_addmember(region.c_str(), &all_members, nullptr, WMOP_UNION);
        ++region_id;
    }
    zg_vert_tree_destroy(tree);

    if (count == -1) {
        zu_log("ERROR: unable to get objects\n");
        mk_freemembers(&all_members);
        return 0;
    }
    mk_comb(wdbp, "all", &all_members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&all_members);
    if (opts->verbosity_level) zu_log("%d objects created\n", count + 1);
    return 1;
}

const gcv_filter gcv_conv_vrml_read = {"VRML Reader", GCV_FILTER_READ, kModelVrml, vrml_can_read,
                                       nullptr, nullptr, vrml_read};
