// The OBJ writer of the mesh dump with its MTL materials, and the view's data arrows, axes and
// lines written as OBJ polylines.
//
// With materials off, view data is written without "usemtl" lines. With an output directory the
// view-data file has an MTL file of its own and its vertices are numbered from 1.

#include <zn/mat.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zv/view.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bot_dump.h"

namespace {

// Empties the list from its head. Each entry is unlinked before it is freed because the link is
// stored inside it, and the cast from link to material holds only while that link is the first
// member.
void free_materials(bot_dump_state *d) {
    while (!ZU_LIST_IS_EMPTY(&d->obj_materials)) {
        auto *m = reinterpret_cast<_ged_obj_material *>(d->obj_materials.forw);
        zu_list_dequeue(&m->l);
        zu_vls_free(&m->name);
        zu_free(m, "obj material");
    }
}

// Points the state at a new material library, "out/part.obj" giving "out/part.mtl", and resets all
// that belonged to the previous one. Cached entries have to go, since a hit would name a material
// that the new file never defines. The file itself is opened later, by the first obj_get_material
// call that needs a new entry.
void set_mtl_name(bot_dump_state *d, const char *fname) {
    std::string name = fname;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    name += ".mtl";
    zu_vls_strcpy(&d->obj_materials_file, name.c_str());
    free_materials(d);
    d->obj_materials_fp = nullptr;
    d->num_obj_materials = 0;
    d->obj_mtllib_written = 0;
}

// The pointer must return to null, as obj_get_material takes any other value for an open file.
void close_mtl(bot_dump_state *d) {
    if (d->obj_materials_fp) fclose(d->obj_materials_fp);
    d->obj_materials_fp = nullptr;
}

// The "usemtl" line of a view-data set; false when the set is to be skipped.
bool use_material(bot_dump_state *d, FILE *fp, const int color[3]) {
    if (!d->materials) return true;
    _ged_obj_material *m = obj_get_material(d, fp, color[0], color[1], color[2], 1.0);
    if (!m) return false;
    fprintf(fp, "usemtl %s\n", zu_vls_cstr(&m->name));
    return true;
}

void unit(double v[3]) {
    bot_dump_unitize(v);
}

// Writes one arrow per pair of points, tail then tip, as a shaft and a four-sided head made of
// lines. The material is requested last in the test, so a set that is not drawn leaves no entry in
// the library. A null point array is accepted only when the count is not positive.
void viewdata_dump_arrows(bot_dump_state *d, const zv_data_arrow_state *a, FILE *fp, int sflag) {
    if (!a->draw || (a->num_points > 0 && !a->points) || !use_material(d, fp, a->color)) return;
    fprintf(fp, "g %s\n", sflag ? "sdata_arrows" : "data_arrows");
    const double s = d->cfactor;
    const int pairs = a->num_points / 2;
    for (int i = 0; i < pairs; ++i) {
        const fastf_t *t = a->points[2 * i], *h = a->points[2 * i + 1];
        double u[3] = {h[0] - t[0], h[1] - t[1], h[2] - t[2]};
        unit(u);
        vect_t pv;
        const vect_t uv = {u[0], u[1], u[2]};
        zn_vec_perp(pv, uv);
        double p[3] = {pv[0], pv[1], pv[2]};
        unit(p);
        // The cross product of direction and perpendicular gives the second axis across the shaft,
        // so the head's corners can be placed around it.
        double c[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2],
                       u[0] * p[1] - u[1] * p[0]};
        unit(c);
        const double w = a->tip_width;
        double m[3];
        // Centre of the head's base, tip_length back from the tip: tail (0,0,0), tip (10,0,0) and
        // length 2 give (8,0,0).
        for (int k = 0; k < 3; ++k) m[k] = h[k] - u[k] * a->tip_length;
        const double verts[6][3] = {{t[0], t[1], t[2]},
                                    {h[0], h[1], h[2]},
                                    {m[0] + p[0] * w, m[1] + p[1] * w, m[2] + p[2] * w},
                                    {m[0] + c[0] * w, m[1] + c[1] * w, m[2] + c[2] * w},
                                    {m[0] - p[0] * w, m[1] - p[1] * w, m[2] - p[2] * w},
                                    {m[0] - c[0] * w, m[1] - c[1] * w, m[2] - c[2] * w}};
        // Scaling happens only on output, so tip length and width are in the same units as the
        // points.
        for (const auto &v : verts) fprintf(fp, "v %f %f %f\n", v[0] * s, v[1] * s, v[2] * s);
        // Number of this arrow's first vertex. v_offset stays fixed during the loop, so from
        // offset 1 the arrows start at 1, 7, 13.
        const int V = d->v_offset + 6 * i;
        // First the shaft, then four edges from the tip to the base corners, then the square
        // joining the corners. The pairs index verts, so both tables must change together.
        static const int kLines[9][2] = {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
                                         {2, 3}, {3, 4}, {4, 5}, {5, 2}};
        for (const auto &l : kLines) fprintf(fp, "l %d %d\n", V + l[0], V + l[1]);
    }
    // Moves past exactly the vertices written: 5 points make 2 arrows and add 12, the unpaired
    // point being ignored.
    d->v_offset += 6 * (pairs > 0 ? pairs : 0);
}

// Draws a cross of three segments at each point, centred on it and size long along x, y and z,
// with the size scaled like the coordinates.
void viewdata_dump_axes(bot_dump_state *d, const zv_data_axes_state *a, FILE *fp, int sflag) {
    if (!a->draw || (a->num_points > 0 && !a->points) || !use_material(d, fp, a->color)) return;
    fprintf(fp, "g %s\n", sflag ? "sdata_axes" : "data_axes");
    const double s = d->cfactor, half = a->size / 2;
    for (int i = 0; i < a->num_points; ++i) {
        const fastf_t *q = a->points[i];
        const double verts[6][3] = {{q[0] - half, q[1], q[2]}, {q[0] + half, q[1], q[2]},
                                    {q[0], q[1] - half, q[2]}, {q[0], q[1] + half, q[2]},
                                    {q[0], q[1], q[2] - half}, {q[0], q[1], q[2] + half}};
        for (const auto &v : verts) fprintf(fp, "v %f %f %f\n", v[0] * s, v[1] * s, v[2] * s);
        const int V = d->v_offset + 6 * i;
        // Vertices come as a minus end and plus end per axis, so consecutive numbers pair up: from
        // 7 the lines are 7-8, 9-10 and 11-12.
        fprintf(fp, "l %d %d\nl %d %d\nl %d %d\n", V, V + 1, V + 2, V + 3, V + 4, V + 5);
    }
    d->v_offset += 6 * (a->num_points > 0 ? a->num_points : 0);
}

void viewdata_dump_lines(bot_dump_state *d, const zv_data_line_state *a, FILE *fp, int sflag) {
    if (!a->draw || (a->num_points > 0 && !a->points) || !use_material(d, fp, a->color)) return;
    fprintf(fp, "g %s\n", sflag ? "sdata_lines" : "data_lines");
    const double s = d->cfactor;
    const int pairs = a->num_points / 2;
    for (int i = 0; i < pairs; ++i) {
        const fastf_t *p = a->points[2 * i], *q = a->points[2 * i + 1];
        fprintf(fp, "v %f %f %f\n", p[0] * s, p[1] * s, p[2] * s);
        fprintf(fp, "v %f %f %f\n", q[0] * s, q[1] * s, q[2] * s);
        // Each segment has two vertices of its own, even where neighbours share a point: from
        // offset 1, segment 2 joins vertices 5 and 6.
        const int V = d->v_offset + 2 * i;
        fprintf(fp, "l %d %d\n", V, V + 1);
    }
    d->v_offset += a->num_points > 0 ? a->num_points : 0;
}

void viewdata_sets(bot_dump_state *d, const zview *v, FILE *fp) {
    viewdata_dump_arrows(d, &v->gv_data.arrows, fp, 0);
    viewdata_dump_arrows(d, &v->gv_sdata.arrows, fp, 1);
    viewdata_dump_axes(d, &v->gv_data.axes, fp, 0);
    viewdata_dump_axes(d, &v->gv_sdata.axes, fp, 1);
    viewdata_dump_lines(d, &v->gv_data.lines, fp, 0);
    viewdata_dump_lines(d, &v->gv_sdata.lines, fp, 1);
}

}  // namespace

// Prepares the state for a new OBJ file and returns 1 if it cannot be opened. With no_file set the
// stream is left alone, and only the material library and the numbering start over.
int obj_setup(struct bot_dump_state *d, const char *fname, int no_file) {
    if (!no_file) {
        d->fp = d->to_stdout ? stdout : fopen(fname, "wb+");
        if (!d->fp) {
            perror("obj_setup");
            zu_vls_printf(d->gedp->ged_result,
                          "Cannot open OBJ ascii output file (%s) for writing\n", fname);
            return 1;
        }
    }
    if (d->materials && fname) set_mtl_name(d, fname);
    // OBJ counts vertices and normals from 1 within a file, so both counters restart with it.
    d->v_offset = 1;
    d->vn_offset = 1;
    return 0;
}

// Returns the cached material of this colour and opacity, or defines a new one in the MTL file,
// which is opened on first need. A null result means that file could not be opened. The state's
// list owns the entry, so callers must not free it or keep it past free_materials.
struct _ged_obj_material *obj_get_material(struct bot_dump_state *d, FILE *fp, int red, int green,
                                           int blue, double opacity) {
    _ged_obj_material *m;
    ZU_LIST_FOR(m, _ged_obj_material, &d->obj_materials) {
        // The tolerance is so small that opacities match only when practically identical.
        if (m->r == red && m->g == green && m->b == blue && std::fabs(m->a - opacity) < 1e-77)
            return m;
    }
    if (!d->obj_materials_fp) {
        d->obj_materials_fp = fopen(zu_vls_cstr(&d->obj_materials_file), "wb+");
        if (!d->obj_materials_fp) {
            zu_vls_printf(d->gedp->ged_result, "obj_get_material: failed to open %s\n",
                          zu_vls_cstr(&d->obj_materials_file));
            return nullptr;
        }
    }
    // The library has to be named before the first "usemtl" that relies on it; the flag limits
    // this to once per library. Only the base name is written, so the OBJ and MTL files can be
    // moved together.
    if (fp && !d->obj_mtllib_written) {
        char *base = zu_path_basename(zu_vls_cstr(&d->obj_materials_file), nullptr);
        fprintf(fp, "mtllib %s\n", base);
        zu_free(base, "path basename");
        d->obj_mtllib_written = 1;
    }
    m = static_cast<_ged_obj_material *>(zu_calloc(1, sizeof(_ged_obj_material), "obj material"));
    zu_vls_init(&m->name);
    zu_vls_printf(&m->name, "matl_%d", ++d->num_obj_materials);
    m->r = static_cast<unsigned char>(red);
    m->g = static_cast<unsigned char>(green);
    m->b = static_cast<unsigned char>(blue);
    m->a = opacity;
    // Newest first.
    zu_list_append(&d->obj_materials, &m->l);
    fprintf(d->obj_materials_fp, "newmtl %s\n", zu_vls_cstr(&m->name));
    fprintf(d->obj_materials_fp, "Kd %f %f %f\n", red / 255.0, green / 255.0, blue / 255.0);
    fprintf(d->obj_materials_fp, "d %f\n", opacity);
    fprintf(d->obj_materials_fp, "illum 1\n");
    return m;
}

// Appends one mesh as a group and moves the offsets on, so several meshes can share a file. If its
// material cannot be had, the mesh is skipped and the numbering stays as it was.
void obj_write_bot(struct bot_dump_state *d, struct rt_bot_internal *bot, FILE *fp,
                   const char *name) {
    if (d->color_set && d->materials) {
        _ged_obj_material *m = obj_get_material(d, fp, d->red, d->green, d->blue, d->opacity);
        if (!m) return;
        fprintf(fp, "usemtl %s\n", zu_vls_cstr(&m->name));
    }
    fprintf(fp, "g %s\n", name);
    const double s = d->cfactor;
    const char *vfmt = d->full_precision ? "v %0.17f %0.17f %0.17f\n" : "v %f %f %f\n";
    for (size_t i = 0; i < bot->num_vertices; ++i) {
        const fastf_t *p = &bot->vertices[3 * i];
        fprintf(fp, vfmt, p[0] * s, p[1] * s, p[2] * s);
    }
    // Face indices start at 0 in each mesh, so the base shifts them to file numbers: after a first
    // mesh of 8 vertices the base is 9, and corner 0 becomes 9.
    const int base = d->v_offset;
    if (d->normals) {
        const char *nfmt = d->full_precision ? "vn %0.17f %0.17f %0.17f\n" : "vn %f %f %f\n";
        // One normal per face, in face order, so all three corners of face f refer to normal nbase
        // + f. Normals are directions and are not scaled by cfactor.
        for (size_t f = 0; f < bot->num_faces; ++f) {
            double n[3];
            bot_face_normal(bot, f, n);
            fprintf(fp, nfmt, n[0], n[1], n[2]);
        }
        const int nbase = d->vn_offset;
        for (size_t f = 0; f < bot->num_faces; ++f) {
            const int *fv = &bot->faces[3 * f];
            const int n = nbase + static_cast<int>(f);
            fprintf(fp, "f %d//%d %d//%d %d//%d\n", base + fv[0], n, base + fv[1], n, base + fv[2],
                    n);
        }
        d->vn_offset += static_cast<int>(bot->num_faces);
    } else {
        for (size_t f = 0; f < bot->num_faces; ++f) {
            const int *fv = &bot->faces[3 * f];
            fprintf(fp, "f %d %d %d\n", base + fv[0], base + fv[1], base + fv[2]);
        }
    }
    // Must follow the faces and match the vertices written, or later meshes would refer to the
    // wrong ones.
    d->v_offset += static_cast<int>(bot->num_vertices);
}

void obj_finish(struct bot_dump_state *d) {
    bot_dump_close_stream(d);
    if (d->materials) {
        free_materials(d);
        zu_vls_trunc(&d->obj_materials_file, 0);
        close_mtl(d);
    }
}

// Without an output directory the view data joins the given stream and continues its vertex
// numbering. With one it goes to a file named after the directory's last component: "out/parts"
// gives "out/parts/parts_data.obj".
void viewdata_dump(struct bot_dump_state *d, struct ged *gedp, FILE *fp) {
    if (d->output_type != BOT_DUMP_OBJ || !gedp->ged_current_view) return;
    const zview *v = gedp->ged_current_view;
    if (!zu_vls_strlen(&d->output_directory)) {
        if (fp) viewdata_sets(d, v, fp);
        return;
    }
    const std::string dir = zu_vls_cstr(&d->output_directory);
    const size_t slash = dir.rfind('/');
    const std::string n = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // A path ending in a slash leaves no last component to name the file after.
    if (n.empty()) {
        zu_vls_printf(gedp->ged_result, "viewdata_dump: bad dirname - %s\n", dir.c_str());
        return;
    }
    const std::string fname = dir + "/" + n + "_data.obj";
    FILE *out = fopen(fname.c_str(), "wb+");
    if (!out) {
        zu_vls_printf(gedp->ged_result, "viewdata_dump: failed to open %s\n", fname.c_str());
        return;
    }
    // The file has its own materials and numbering.
    if (d->materials) set_mtl_name(d, fname.c_str());
    d->v_offset = 1;
    viewdata_sets(d, v, out);
    fclose(out);
    if (d->materials) {
        free_materials(d);
        close_mtl(d);
    }
}
