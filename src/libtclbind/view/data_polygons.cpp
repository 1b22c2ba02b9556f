// A view's polygon sets ("data" and "sdata"): the command that creates, lists, edits, clips,
// fills, measures, imports and exports them, as view subcommands and as exported calls.
//
// The set form of "polygons" and "vpolygons" reads into a new set and replaces the old one
// only when every polygon reads; on failure the old set and its target stay.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <geocmd/view_data.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>


namespace {

// Clipping and area measurement are given the same factor, so a change here affects both.
constexpr fastf_t kClipScale = 1518500249.0;
// Data mode in which a contour may consist of its hole flag alone, without points. In other modes
// parse_polygon_contours insists on three points.
constexpr int kContourSketchMode = 16;

// A minus sign does not make the read fail: "-1" converts to the largest size_t. It is the range
// test after each call that turns such an index away, so a new caller needs one too.
bool read_index(const char *s, size_t *v) { return std::sscanf(s, "%zu", v) == 1; }
bool read_int(const char *s, int *v) { return std::sscanf(s, "%d", v) == 1; }

// Accepts null, since a failed Tcl_SplitList leaves the caller's pointer unset. The strings share
// the block of the pointer array and go with it.
void free_list(const char **l) {
    if (l) Tcl_Free(reinterpret_cast<char *>(l));
}

}  // namespace

namespace riravu {

// Reads the contour texts into poly (its contours and hole flags); 0, or 1 with the message.
int parse_polygon_contours(Tcl_Interp *interp, ged *gedp, zview *v, int mode, bool view_coords,
                           int ncontours, const char **contours, zg_polygon *poly) {
    // The result is made empty first and num_contours is set only at the very end, so whatever the
    // outcome poly is either complete or empty. Earlier contents are overwritten and not freed, so
    // the caller must pass a polygon that owns nothing.
    poly->num_contours = 0;
    poly->hole = nullptr;
    poly->contour = nullptr;
    // A polygon without contours or a contour without points holds no arrays: the polygon
    // release frees only what the counts name.
    if (ncontours <= 0) return 0;
    // Zeroed memory matters here: fail walks all ncontours entries, and those not reached yet must
    // show a null point array.
    poly->hole = static_cast<int *>(zu_calloc(static_cast<size_t>(ncontours), sizeof(int), "hole"));
    poly->contour = static_cast<zg_polygon_contour *>(
        zu_calloc(static_cast<size_t>(ncontours), sizeof(zg_polygon_contour), "contour"));
    // Frees by looking at the pointers, because num_contours is still 0 while contours are being
    // read. Afterwards poly is empty, so a caller may drop it or release it with its whole set.
    auto fail = [&]() {
        for (int k = 0; k < ncontours; k++)
            if (poly->contour[k].point) zu_free(poly->contour[k].point, "realloc point");
        zu_free(poly->contour, "contour");
        zu_free(poly->hole, "hole");
        poly->contour = nullptr;
        poly->hole = nullptr;
        poly->num_contours = 0;
        return 1;
    };
    for (int c = 0; c < ncontours; c++) {
        int n = 0;
        const char **elems = nullptr;
        if (Tcl_SplitList(interp, contours[c], &n, &elems) != TCL_OK) {
            zu_vls_printf(gedp->ged_result, "%s", interp ? Tcl_GetStringResult(interp) : "");
            return fail();
        }
        // Element 0 is the hole flag and the points follow, so a triangle such as 0 {0 0 0} {1 0
        // 0} {0 1 0} has n = 4 and num_points = 3. Fewer than 4 elements pass only in the sketch
        // mode, and even there the flag itself is required.
        if ((mode != kContourSketchMode && n < 4) || n < 1) {
            zu_vls_printf(gedp->ged_result, "There must be at least 3 points per contour");
            free_list(elems);
            return fail();
        }
        if (!read_int(elems[0], &poly->hole[c])) {
            zu_vls_printf(gedp->ged_result, "contour %zu, point %zu: bad hole flag - %s\n",
                          static_cast<size_t>(c), static_cast<size_t>(0), elems[0]);
            free_list(elems);
            return fail();
        }
        zg_polygon_contour &ct = poly->contour[c];
        ct.num_points = static_cast<size_t>(n - 1);
        ct.point = ct.num_points ? static_cast<point_t *>(zu_calloc(ct.num_points, sizeof(point_t), "realloc point"))
                                 : nullptr;
        for (int k = 1; k < n; k++) {
            double x, y, z;
            if (std::sscanf(elems[k], "%lf %lf %lf", &x, &y, &z) != 3) {
                // Points are numbered from 1 in this message because slot 0 of the list is the
                // hole flag. It is written before free_list, as elems[k] lies in the block being
                // freed.
                zu_vls_printf(gedp->ged_result, "contour %zu, point %zu: bad data point - %s\n",
                              static_cast<size_t>(c), static_cast<size_t>(k), elems[k]);
                free_list(elems);
                return fail();
            }
            point_t p = {x, y, z};
            // Polygons are stored in model coordinates whatever form they were typed in. View
            // coordinates are converted with the view's matrix as it is now, so turning the view
            // later does not move the stored points.
            if (view_coords)
                MAT4X3PNT(ct.point[k - 1], v->gv_view2model, p);
            else
                VMOVE(ct.point[k - 1], p);
        }
        free_list(elems);
    }
    poly->num_contours = static_cast<size_t>(ncontours);
    return 0;
}

}  // namespace riravu

namespace {

// Records in the polygon set how the view stands at this moment. data_polygons_cmd does this
// before every subcommand, so the code below can use ps->model2view or ps->scale and still mean
// the view the command names.
void snapshot(zv_data_polygon_state *ps, zview *v) {
    ps->scale = v->gv_scale;
    // Elements 3, 7 and 11 are the translation column of the 4x4 matrix, and the origin is that
    // column negated: a column of (-5, 0, 2) gives the origin (5, 0, -2).
    ps->origin[0] = -v->gv_center[3];
    ps->origin[1] = -v->gv_center[7];
    ps->origin[2] = -v->gv_center[11];
    MAT_COPY(ps->rotation, v->gv_rotation);
    MAT_COPY(ps->view2model, v->gv_view2model);
    MAT_COPY(ps->model2view, v->gv_model2view);
    ps->data_vZ = v->gv_data_vZ;
}

// Makes v the current view of gedp for the library calls that read the current view, and puts
// the previous one back afterwards.
class view_guard {
  public:
    view_guard(ged *gedp, zview *v) : gedp_(gedp), prev_(gedp->ged_current_view) { gedp->ged_current_view = v; }
    ~view_guard() { gedp_->ged_current_view = prev_; }
    // A copy would put the previous view back a second time, possibly after someone else had
    // changed it, so copying is ruled out.
    view_guard(const view_guard &) = delete;
    view_guard &operator=(const view_guard &) = delete;

  private:
    ged *gedp_;
    zview *prev_;
};

// Copies the struct but not the arrays behind it, so the set becomes owner of p's contours and the
// caller must not free them. The reallocation can move the whole array, which makes any pointer
// obtained earlier from poly_at invalid.
void append_polygon(zv_data_polygon_state *ps, zg_polygon *p) {
    zg_polygons &set = ps->polygons;
    set.polygons = static_cast<zg_polygon *>(
        zu_realloc(set.polygons, (set.num_polygons + 1) * sizeof(zg_polygon), "realloc polygon"));
    set.polygons[set.num_polygons] = *p;
    set.num_polygons++;
}

// Prints each polygon as a braced list of contours, each starting with its hole flag, which is the
// nesting the set form reads. A null xform prints the stored model coordinates; otherwise each
// point is transformed into q and the stored one stays as it is.
void print_polygons(ged *gedp, const zg_polygons &set, const mat_t *xform) {
    for (size_t i = 0; i < set.num_polygons; i++) {
        const zg_polygon &p = set.polygons[i];
        zu_vls_printf(gedp->ged_result, " {");
        for (size_t c = 0; c < p.num_contours; c++) {
            zu_vls_printf(gedp->ged_result, " {%d ", p.hole[c]);
            for (size_t k = 0; k < p.contour[c].num_points; k++) {
                point_t q;
                if (xform)
                    MAT4X3PNT(q, *xform, p.contour[c].point[k]);
                else
                    VMOVE(q, p.contour[c].point[k]);
                zu_vls_printf(gedp->ged_result, " {%lf %lf %lf} ", q[0], q[1], q[2]);
            }
            zu_vls_printf(gedp->ged_result, "} ");
        }
        zu_vls_printf(gedp->ged_result, "} ");
    }
}

// Polygon i with contour j and point k where asked; null when an index names no entry.
zg_polygon *poly_at(zv_data_polygon_state *ps, const char *w) {
    // Valid indices run from 0 to num_polygons - 1, so an empty set gives null for any word. The
    // pointer leads into the set's array and holds only until a polygon is appended or the set is
    // replaced.
    size_t i;
    if (!read_index(w, &i) || i >= ps->polygons.num_polygons) return nullptr;
    return &ps->polygons.polygons[i];
}

bool read_point(const char *s, point_t p) {
    double x, y, z;
    if (std::sscanf(s, "%lf %lf %lf", &x, &y, &z) != 3) return false;
    VSET(p, x, y, z);
    return true;
}

}  // namespace

extern "C" {

// Does the work for both entry points. argv[0] is the command name, whose first letter picks the
// set, and argv[1] the subcommand; the view has already been taken out. Errors mostly return
// without a usage text, which the callers append. Queries and settings that change nothing visible
// skip the refresh.
int data_polygons_cmd(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[]) {
    zv_data_polygon_state *ps = argv[0][0] == 's' ? &v->gv_sdata.polygons : &v->gv_data.polygons;
    snapshot(ps, v);
    if (argc < 2) return GED_ERROR;
    const char *sub = argv[1];
    zg_polygons &set = ps->polygons;
    auto refresh = [&]() {
        riravu::refresh_view(v);
        return GED_OK;
    };
    // Stores a value as the default for polygons added later and also writes it into every polygon
    // already in the set. The member pointer lets line width and line style share the loop.
    auto all_int = [&](int *deflt, int value, int zg_polygon::*field) {
        *deflt = value;
        for (size_t i = 0; i < set.num_polygons; i++) set.polygons[i].*field = value;
    };
    if (std::strcmp(sub, "target_poly") == 0) {
        if (argc == 2) {
            zu_vls_printf(gedp->ged_result, "%zu", ps->target_poly);
            return GED_OK;
        }
        size_t i;
        // The count itself is accepted, so with two polygons 2 passes and target_poly can name a
        // polygon that does not exist. clip tests the index again before using it.
        if (argc != 3 || !read_index(argv[2], &i) || i > set.num_polygons) return GED_ERROR;
        ps->target_poly = i;
        return GED_OK;
    }
    if (std::strcmp(sub, "clip_type") == 0) {
        if (argc == 2) {
            zu_vls_printf(gedp->ged_result, "%d", ps->clip_type);
            return GED_OK;
        }
        int op;
        if (argc != 3 || !read_int(argv[2], &op) || op < 0 || op > 4) return GED_ERROR;
        ps->clip_type = op;
        return GED_OK;
    }
    if (std::strcmp(sub, "draw") == 0 || std::strcmp(sub, "moveall") == 0) {
        // The two flags are told apart by the first letter alone, which is enough because the
        // condition above admits just these two words.
        int *flag = sub[0] == 'd' ? &ps->draw : &ps->move_all;
        if (argc == 2) {
            zu_vls_printf(gedp->ged_result, "%d", *flag);
            return GED_OK;
        }
        int f;
        if (argc != 3 || !read_int(argv[2], &f)) return GED_ERROR;
        *flag = f ? 1 : 0;
        return refresh();
    }
    if (std::strcmp(sub, "poly_color") == 0) {
        if (argc != 3 && argc != 6) return GED_ERROR;
        zg_polygon *p = poly_at(ps, argv[2]);
        if (!p) return GED_ERROR;
        if (argc == 3) {
            zu_vls_printf(gedp->ged_result, "%d %d %d", p->color[0], p->color[1], p->color[2]);
            return GED_OK;
        }
        int c[3];
        for (int k = 0; k < 3; k++)
            if (!read_int(argv[3 + k], &c[k]) || c[k] < 0 || c[k] > 255) return GED_ERROR;
        // Copied only after all three numbers have passed, so a bad one leaves the colour whole.
        // This changes one polygon and leaves the default in ps->color alone.
        VMOVE(p->color, c);
        return refresh();
    }
    if (std::strcmp(sub, "color") == 0) {
        if (argc == 2) {
            zu_vls_printf(gedp->ged_result, "%d %d %d", ps->color[0], ps->color[1], ps->color[2]);
            return GED_OK;
        }
        int c[3];
        if (argc != 5) return GED_ERROR;
        for (int k = 0; k < 3; k++)
            if (!read_int(argv[2 + k], &c[k]) || c[k] < 0 || c[k] > 255) return GED_ERROR;
        VMOVE(ps->color, c);
        // Setting the colour of the set also overwrites colours given earlier to single polygons
        // with poly_color.
        for (size_t i = 0; i < set.num_polygons; i++) VMOVE(set.polygons[i].color, c);
        return refresh();
    }
    if (std::strcmp(sub, "poly_line_width") == 0 || std::strcmp(sub, "poly_line_style") == 0) {
        const bool width = std::strcmp(sub, "poly_line_width") == 0;
        if (argc != 3 && argc != 4) return GED_ERROR;
        zg_polygon *p = poly_at(ps, argv[2]);
        if (!p) return GED_ERROR;
        int &field = width ? p->line_width : p->line_style;
        if (argc == 3) {
            zu_vls_printf(gedp->ged_result, "%d", field);
            return GED_OK;
        }
        int x;
        if (!read_int(argv[3], &x)) return GED_ERROR;
        // Out-of-range numbers are corrected, not refused: a width of -3 becomes 0, and any style
        // above 0 becomes 1 while the rest become 0. The form for the whole set below applies the
        // same rule.
        field = width ? (x < 0 ? 0 : x) : (x > 0 ? 1 : 0);
        return refresh();
    }
    if (std::strcmp(sub, "line_width") == 0 || std::strcmp(sub, "line_style") == 0) {
        const bool width = std::strcmp(sub, "line_width") == 0;
        int *deflt = width ? &ps->line_width : &ps->line_style;
        if (argc == 2) {
            zu_vls_printf(gedp->ged_result, "%d", *deflt);
            return GED_OK;
        }
        int x;
        if (argc != 3 || !read_int(argv[2], &x)) return GED_ERROR;
        all_int(deflt, width ? (x < 0 ? 0 : x) : (x > 0 ? 1 : 0),
                width ? &zg_polygon::line_width : &zg_polygon::line_style);
        return refresh();
    }
    if (std::strcmp(sub, "append_poly") == 0 || std::strcmp(sub, "replace_poly") == 0) {
        const bool append = sub[0] == 'a';
        if (argc != (append ? 3 : 4)) return GED_ERROR;
        zg_polygon *target = nullptr;
        if (!append && !(target = poly_at(ps, argv[2]))) return GED_ERROR;
        int n = 0;
        const char **contours = nullptr;
        // A list that splits but is empty is refused too, so neither form can leave a polygon
        // without contours in the set. In that case the block is still allocated and has to be
        // freed.
        if (Tcl_SplitList(interp, argv[append ? 2 : 3], &n, &contours) != TCL_OK || n == 0) {
            free_list(contours);
            if (interp) zu_vls_printf(gedp->ged_result, "%s", Tcl_GetStringResult(interp));
            return GED_ERROR;
        }
        // Read completely into a local polygon before the set is touched. If reading fails the
        // parser has already released its arrays, and both the set and the target are as before.
        zg_polygon p{};
        const int rc = riravu::parse_polygon_contours(interp, gedp, v, v->gv_data_mode, false, n, contours, &p);
        free_list(contours);
        if (rc) return GED_ERROR;
        if (append) {
            VMOVE(p.color, ps->color);
            p.line_width = ps->line_width;
            p.line_style = ps->line_style;
            append_polygon(ps, &p);
        } else {
            // Only the contours are exchanged: colour, line width and line style of the replaced
            // polygon stay. Its old arrays must be freed first, because the next lines overwrite
            // the only pointers to them.
            zg_polygon_free(target);
            target->num_contours = p.num_contours;
            target->hole = p.hole;
            target->contour = p.contour;
        }
        return refresh();
    }
    if (std::strcmp(sub, "polygons") == 0 || std::strcmp(sub, "vpolygons") == 0) {
        const bool view_coords = sub[0] == 'v';
        if (argc == 2) {
            // The points are stored in model coordinates, so vpolygons converts them on the way
            // out with the matrix that snapshot took at the start of this call.
            if (set.num_polygons) print_polygons(gedp, set, view_coords ? &ps->model2view : nullptr);
            return GED_OK;
        }
        if (argc != 3) return GED_ERROR;
        int n = 0;
        const char **polys = nullptr;
        if (Tcl_SplitList(interp, argv[2], &n, &polys) != TCL_OK) {
            if (interp) zu_vls_printf(gedp->ged_result, "%s", Tcl_GetStringResult(interp));
            return GED_ERROR;
        }
        zg_polygons fresh{};
        // An empty list allocates nothing and leaves fresh empty, so the replacement below then
        // clears the set.
        if (n > 0) {
            // All polygons are counted from the start, although they are filled one by one. As the
            // memory is zeroed, zg_polygons_free can release the set when reading stops halfway:
            // the unread ones hold no contours.
            fresh.polygons = static_cast<zg_polygon *>(zu_calloc(static_cast<size_t>(n), sizeof(zg_polygon), "data polygons"));
            fresh.num_polygons = static_cast<size_t>(n);
        }
        for (int i = 0; i < n; i++) {
            int nc = 0;
            const char **contours = nullptr;
            // Starts as failure so that a polygon whose text cannot be split takes the same way
            // out as one whose contours do not parse.
            int rc = 1;
            if (Tcl_SplitList(interp, polys[i], &nc, &contours) != TCL_OK) {
                if (interp) zu_vls_printf(gedp->ged_result, "%s", Tcl_GetStringResult(interp));
            } else {
                rc = riravu::parse_polygon_contours(interp, gedp, v, v->gv_data_mode, view_coords, nc,
                                                    contours, &fresh.polygons[i]);
            }
            free_list(contours);
            if (rc) {
                zg_polygons_free(&fresh);
                free_list(polys);
                return GED_ERROR;
            }
            VMOVE(fresh.polygons[i].color, ps->color);
        }
        free_list(polys);
        zg_polygons_free(&set);
        // The array passes to the view's set by plain struct assignment, so fresh must not be
        // freed after this. The target returns to 0 because the old index referred to a polygon
        // that is gone.
        set = fresh;
        ps->target_poly = 0;
        return refresh();
    }
    if (std::strcmp(sub, "clip") == 0) {
        if (argc < 2 || argc > 5 || set.num_polygons == 0) return GED_ERROR;
        // Missing words fall back to the target polygon, the last polygon and the stored
        // operation. With three polygons and target 0, a bare clip combines polygon 0 with polygon
        // 2 and puts the result in place of 0.
        size_t i = ps->target_poly, j = set.num_polygons - 1;
        if (argc >= 3 && !read_index(argv[2], &i)) return GED_ERROR;
        if (argc >= 4 && !read_index(argv[3], &j)) return GED_ERROR;
        if (i >= set.num_polygons || j >= set.num_polygons) return GED_ERROR;
        // Clipping a polygon against itself is treated as done, without a change or a refresh. It
        // also keeps the code below from freeing a polygon that is result and operand at once.
        if (i == j) return GED_OK;
        int op = ps->clip_type;
        if (argc == 5 && (!read_int(argv[4], &op) || op < 0 || op > 4)) return GED_ERROR;
        plane_t vp;
        zv_view_plane(vp, v);
        // Both operands are still needed while the result is being computed, so polygon i is freed
        // only afterwards. A null result returns with the set unchanged.
        zg_polygon *res = zg_clip_polygon(op, &set.polygons[i], &set.polygons[j], kClipScale, &vp);
        if (!res) return GED_ERROR;
        zg_polygon *pi = &set.polygons[i];
        zg_polygon_free(pi);
        pi->num_contours = res->num_contours;
        pi->hole = res->hole;
        pi->contour = res->contour;
        // The arrays now belong to polygon i, so only the struct around them is released.
        zu_free(res, "clip result");
        // Only the bare form uses up its second operand. There j is the last index, so lowering
        // the count removes it without moving other polygons, and the target, which lies below j,
        // stays valid. With indices given, both polygons remain in the set.
        if (argc == 2) {
            zg_polygon_free(&set.polygons[j]);
            set.num_polygons--;
            if (set.num_polygons == 0) {
                zu_free(set.polygons, "data polygons");
                set.polygons = nullptr;
            }
        }
        return refresh();
    }
    if (std::strcmp(sub, "export") == 0) {
        size_t i;
        if (argc != 4 || !read_index(argv[2], &i) || i >= set.num_polygons) return GED_ERROR;
        const int rc = ged_export_polygon(gedp, ps, i, argv[3]);
        if (rc != 0) {
            zu_vls_printf(gedp->ged_result, "%s: failed to export polygon %zu to %s", argv[0], i, argv[3]);
            // The library's own code is passed on, so a failed export need not return GED_ERROR.
            return rc;
        }
        return GED_OK;
    }
    if (std::strcmp(sub, "import") == 0) {
        if (argc != 3) return GED_ERROR;
        zg_polygon *p = ged_import_polygon(gedp, argv[2]);
        if (!p) {
            zu_vls_printf(gedp->ged_result, "%s: failed to import sketch %s", argv[0], argv[2]);
            return GED_ERROR;
        }
        VMOVE(p->color, ps->color);
        p->line_width = ps->line_width;
        p->line_style = ps->line_style;
        append_polygon(ps, p);
        // append_polygon has copied the struct and taken over its arrays, so just the imported
        // shell is freed here. The colour and line settings come from the set's defaults, as for
        // append_poly.
        zu_free(p, "imported polygon");
        return refresh();
    }
    if (std::strcmp(sub, "fill") == 0) {
        if (argc != 5) return GED_ERROR;
        zg_polygon *p = poly_at(ps, argv[2]);
        if (!p) return GED_ERROR;
        // The direction is one argument holding two numbers, such as "1 0", and the spacing is a
        // second argument. Both are read before the library is called, so a bad one has no effect.
        vect2d_t dir;
        double delta;
        if (std::sscanf(argv[3], "%lf %lf", &dir[0], &dir[1]) != 2) {
            zu_vls_printf(gedp->ged_result, "%s: bad dir: %s", argv[0], argv[3]);
            return GED_ERROR;
        }
        if (std::sscanf(argv[4], "%lf", &delta) != 1) {
            zu_vls_printf(gedp->ged_result, "%s: bad delta: %s", argv[0], argv[4]);
            return GED_ERROR;
        }
        // The library fills in the current view: make it the view this command names.
        const view_guard in_view(gedp, v);
        ged_polygon_fill_segments(gedp, p, dir, delta);
        return GED_OK;
    }
    if (std::strcmp(sub, "area") == 0) {
        if (argc != 3) return GED_ERROR;
        zg_polygon *p = poly_at(ps, argv[2]);
        if (!p) return GED_ERROR;
        plane_t vp;
        zv_view_plane(vp, v);
        // The scale is the view's current one, because snapshot copied it at the start of this
        // call.
        zu_vls_printf(gedp->ged_result, "%lf", zg_find_polygon_area(p, kClipScale, &vp, ps->scale));
        return GED_OK;
    }
    if (std::strcmp(sub, "polygons_overlap") == 0) {
        if (argc != 4) return GED_ERROR;
        zg_polygon *a = poly_at(ps, argv[2]), *b = poly_at(ps, argv[3]);
        if (!a || !b) return GED_ERROR;
        // The overlap test gets no view as an argument, so the named view is made current for it;
        // the guard restores the former one on return.
        const view_guard in_view(gedp, v);
        zu_vls_printf(gedp->ged_result, "%d", ged_polygons_overlap(gedp, a, b));
        return GED_OK;
    }
    if (std::strcmp(sub, "append_point") == 0 || std::strcmp(sub, "get_point") == 0 ||
        std::strcmp(sub, "replace_point") == 0) {
        // Both append_point (polygon, contour, coordinates) and get_point (polygon, contour,
        // point) take 5 words; replace_point needs a point index and coordinates, which makes 6.
        // The first letter tells the three apart from here on.
        const int want = sub[0] == 'a' ? 5 : sub[0] == 'g' ? 5 : 6;
        if (argc != want) return GED_ERROR;
        zg_polygon *p = poly_at(ps, argv[2]);
        size_t j;
        if (!p || !read_index(argv[3], &j) || j >= p->num_contours) return GED_ERROR;
        zg_polygon_contour &c = p->contour[j];
        if (sub[0] == 'a') {
            point_t q;
            // The coordinates are read before the array grows, so a bad point leaves the contour
            // as it was. The new point goes at the old count, which is raised last.
            if (!read_point(argv[4], q)) return GED_ERROR;
            c.point = static_cast<point_t *>(zu_realloc(c.point, (c.num_points + 1) * sizeof(point_t), "realloc point"));
            VMOVE(c.point[c.num_points], q);
            c.num_points++;
            return refresh();
        }
        size_t k;
        // Indices count stored points from 0, without the hole flag: the first point after the
        // flag in a contour's text is index 0 here.
        if (!read_index(argv[4], &k) || k >= c.num_points) return GED_ERROR;
        if (sub[0] == 'g') {
            zu_vls_printf(gedp->ged_result, "%lf %lf %lf", c.point[k][0], c.point[k][1], c.point[k][2]);
            return GED_OK;
        }
        point_t q;
        if (!read_point(argv[5], q)) return GED_ERROR;
        VMOVE(c.point[k], q);
        return refresh();
    }
    return GED_ERROR;
}

// For callers that already hold the view, so argv has no view word and the limit of 6 fits the
// longest subcommand, replace_point. Refreshing of the current geometry object is switched off
// before the command runs.
int go_data_polygons(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_HELP;
    }
    if (argc < 2 || argc > 6 || !v) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_ERROR;
    }
    if (riravu_current_obj)
        if (riravu_ged_data *gd = riravu::ged_data(riravu_current_obj->context)) gd->refresh_on = 0;
    const int ret = data_polygons_cmd(interp, gedp, v, argc, argv);
    if (ret & GED_ERROR) zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
    return ret;
}

TO_HANDLER(data_polygons) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_HELP;
    }
    // One word more than go_data_polygons allows, because the view's name stands in argv[1].
    if (argc < 3 || argc > 7) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_ERROR;
    }
    zview *v = zv_set_find_view(&gedp->ged_views, argv[1]);
    if (!v) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", argv[1]);
        return GED_ERROR;
    }
    // Drops the view's name and keeps the rest: data_polygons v1 area 0 becomes data_polygons area
    // 0, with argc going from 4 to 3. The command name has to stay first, since its first letter
    // selects the set.
    std::vector<const char *> av;
    av.push_back(argv[0]);
    for (int i = 2; i < argc; i++) av.push_back(argv[i]);
    av.push_back(nullptr);
    // Lists are split with the interpreter of the current geometry object when there is one, so
    // their error texts are read back from that same interpreter.
    Tcl_Interp *interp = riravu_current_obj ? riravu_current_obj->interp : riravu::current_interp();
    const int ret = data_polygons_cmd(interp, gedp, v, argc - 1, av.data());
    if (ret == GED_ERROR) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_ERROR;
    }
    return ret;
}

}  // extern "C"
