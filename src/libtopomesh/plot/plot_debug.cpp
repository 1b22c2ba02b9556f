// Debug drawings made while the library's algorithms run: edge neighbourhoods, edges shared by
// two shells, one or two faces, a loop with the line tested against it, and a ray against a face.
// Each goes to a numbered plot3 file in the current directory, to the display hook, or both.
#include <math.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zv/font.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <atomic>

#include "plot/plot_util.h"

using nmgplot::fu_of;
using nmgplot::lu_of;

namespace {

// Numbers of the next debug plot file of each routine; never reset.
std::atomic<int> pl_2fu_count{1};
// Runs from 1, so the first file nmg_face_plot writes is face1.plot3, while the counters that
// start at 0 give a first file numbered 0. Being atomic, it hands each call its own number even
// when several threads draw.
std::atomic<int> face_plot_count{1};
std::atomic<int> face_lu_plot_count{0};
std::atomic<int> lu_ray_plot_count{0};
std::atomic<int> ray_face_plot_count{0};
std::atomic<int> lu_around_eu_plot_count{0};

// Delays handed to the display hook under PL_SLOW.
const int kShortDelay = 10;
const int kFaceDelay = 750000;

// Returns a pointer into the model's own vertex geometry, not a copy, so it must not outlive that
// vertex. The vertex must carry geometry, because vg_p is followed with no branch for its absence.
const fastf_t *vu_point(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    NMG_CK_VERTEX_G(vu->v_p->vg_p);
    return vu->v_p->vg_p->coord;
}

// The pointer must address a structure that begins with its magic number, since that first word is
// what nmg_find_model is given. Loopuses, faceuses, edgeuses and shells are passed here.
const struct model *model_of(const void *p) {
    const struct model *m = nmg_find_model(static_cast<const uint32_t *>(p));
    NMG_CK_MODEL(m);
    return m;
}

// Writes the block to the new plot file `name`; false when the file could not be created.
bool write_block(const char *name, struct zv_vlblock *vbp) {
    // The callers ignore the result and go on to show(), so a file that can't be created doesn't
    // keep the drawing from the display hook.
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return false;
    zv_plot_vlblock(fp, vbp);
    fclose(fp);
    return true;
}

// Hands the drawing to the display hook under PL_ANIM, then frees the drawing and its table.
void show(struct zv_vlblock *vbp, long *tab, int delay, bool report_no_upcall) {
    // This has to be a caller's last step with the drawing: both vbp and tab are gone afterwards
    // whether or not the hook ran, so a plot file must be written before the call.
    if (nmg_debug & NMG_DEBUG_PL_ANIM) {
        if (nmg_vlblock_anim_upcall) {
            // The delay counts only under PL_SLOW. A call from nmg_face_plot passes 750000 with
            // that flag set and 0 without it.
            nmg_vlblock_anim_upcall(vbp, (nmg_debug & NMG_DEBUG_PL_SLOW) ? delay : 0, 0);
        } else if (report_no_upcall) {
            zu_log("null nmg_vlblock_anim_upcall, no animation\n");
        }
    }
    zv_vlblock_free(vbp);
    zu_free(tab, "nmg debug plot tab[]");
}

// The loop in red, then in yellow the line through vu1 and vu2 continued a tenth beyond each
// end (the span between them left out), and, when left is given, a stroke along it from the
// line's start.
void plot_lu_and_line(std::atomic<int> &counter, const struct loopuse *lu,
                      const struct vertexuse *vu1, const struct vertexuse *vu2, const fastf_t *left,
                      struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    const fastf_t *p1 = vu_point(vu1);
    const fastf_t *p2 = vu_point(vu2);

    char name[64];
    snprintf(name, sizeof name, "loop%d.plot3", counter.fetch_add(1));
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;

    // The table and block serve only the loop and are released before the line is drawn, because
    // the line goes straight to the file through plot3 calls.
    long *tab = nmgplot::new_tab(model_of(lu), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_lu(vbp, lu, tab, 255, 0, 0, 0, vlfree);
    zv_plot_vlblock(fp, vbp);
    zv_vlblock_free(vbp);
    zu_free(tab, "nmg debug plot tab[]");

    vect_t d;
    VSUB2(d, p2, p1);
    point_t before, beyond;
    // With p1 at (0,0,0) and p2 at (10,0,0), d is (10,0,0), before is (-1,0,0) and beyond is
    // (11,0,0), so the strokes cover -1 to 0 and 10 to 11. If the two points coincide, d is zero
    // and both strokes shrink to a point.
    VJOIN1(before, p1, -0.1, d);
    VJOIN1(beyond, p1, 1.1, d);
    plot3_pl_color(fp, 255, 255, 0);
    plot3_pdv_3line(fp, before, p1);
    plot3_pdv_3line(fp, p2, beyond);
    if (left) {
        point_t stroke_end;
        // The stroke is a tenth of the span long provided left is a unit vector; in the example
        // above a left of (0,1,0) ends it at (-1,1,0).
        VJOIN1(stroke_end, before, 0.1 * MAGNITUDE(d), left);
        plot3_pdv_3line(fp, before, stroke_end);
    }
    fclose(fp);
    zu_log("overlay %s\n", name);
}

}  // namespace

// Appends one whisker from center along the use's left vector, labelled at its tip with the angle
// of that vector in the xvec, yvec frame. When no left vector can be found, the negative code is
// passed back and nothing has been appended. Sizes scale with len: for an edge of length 10 the
// whisker is 2 long and the text size is 0.5.
int nmg_vlblock_euleft(struct zu_list *vh, const struct edgeuse *eu, const point_t center,
                       const mat_t mat, const vect_t xvec, const vect_t yvec, double len,
                       struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    ZN_CK_TOL(tol);
    vect_t left;
    const int ret = nmg_find_eu_leftvec(left, eu);
    if (ret < 0) return ret;

    point_t tip;
    VJOIN1(tip, center, 0.2 * len, left);
    zv_vlist_append(vlfree, vh, center, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(vlfree, vh, tip, ZV_VLIST_LINE_DRAW);

    const double degrees = zg_angle_measure(left, xvec, yvec) * 57.29577951308232;
    char text[64];
    snprintf(text, sizeof text, "%g", degrees);
    zv_vlist_3string(vh, vlfree, text, tip, mat, 0.05 * len);
    return 0;
}

void nmg_vlblock_around_eu(struct zv_vlblock *vbp, const struct edgeuse *arg_eu, long *tab,
                           int fancy, struct zu_list *vlfree, const struct zn_tol *tol) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    NMG_CK_EDGEUSE(arg_eu);
    ZN_CK_TOL(tol);

    // The frame of the edge, the text matrix whose columns are its axes, and the edge's middle
    // and length, for the left-vector whiskers.
    vect_t xvec = {0, 0, 0}, yvec = {0, 0, 0}, zvec = {0, 0, 0};
    mat_t text_mat = {0};
    point_t center = {0, 0, 0};
    double len = 0;
    // Without fancy the frame, centre and length stay zero and are not read, so the edge needs no
    // usable direction in that case.
    if (fancy) {
        nmg_eu_2vecs_perp(xvec, yvec, zvec, arg_eu, tol);
        for (int i = 0; i < 3; i++) {
            // Entry i*4+k is row i, column k. An xvec of (0,0,1) therefore puts 0, 0, 1 in entries
            // 0, 4 and 8.
            text_mat[i * 4 + 0] = xvec[i];
            text_mat[i * 4 + 1] = yvec[i];
            text_mat[i * 4 + 2] = zvec[i];
        }
        text_mat[15] = 1;
        NMG_CK_EDGEUSE(arg_eu->eumate_p);
        const fastf_t *a = vu_point(arg_eu->vu_p);
        const fastf_t *b = vu_point(arg_eu->eumate_p->vu_p);
        VBLEND2(center, 0.5, a, 0.5, b);
        len = sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                   (b[2] - a[2]) * (b[2] - a[2]));
    }

    // All whiskers start at the edge's middle, so together they form a fan around it. The return
    // value is dropped on purpose of the loop: a use without a left vector gets no whisker but its
    // edge is still drawn.
    auto draw = [&](const struct edgeuse *eu) {
        if (fancy) {
            // The chain is looked up each time: adding a colour may move the block's heads.
            struct zu_list *vh = zv_vlblock_find(vbp, 255, 200, 0);
            nmg_vlblock_euleft(vh, eu, center, text_mat, xvec, yvec, len, vlfree, tol);
        }
        nmg_vlblock_eu(vbp, eu, tab, 80, 100, 170, 3, vlfree);
    };

    const struct edgeuse *start = arg_eu->eumate_p;
    const struct edgeuse *eu = start;
    // Each pass draws a use and its mate, then crosses to the neighbouring face through radial_p.
    // For an edge with a single pair, the mate comes first, then arg_eu, whose radial_p leads back
    // to the mate and ends the walk.
    do {
        NMG_CK_EDGEUSE(eu);
        draw(eu);
        eu = eu->eumate_p;
        NMG_CK_EDGEUSE(eu);
        draw(eu);
        eu = eu->radial_p;
    } while (eu != start);
}

void nmg_pl_edges_in_2_shells(struct zv_vlblock *vbp, long *tab, const struct edgeuse *eu,
                              int fancy, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    const struct shell *s = nmg_find_s_of_eu(eu);
    NMG_CK_SHELL(s);

    const struct edgeuse *cur = eu;
    do {
        // Going to radial_p and then to its mate lands on one use from each pair. The starting use
        // is tested last, when the walk returns to it.
        NMG_CK_EDGEUSE(cur->radial_p);
        cur = cur->radial_p->eumate_p;
        NMG_CK_EDGEUSE(cur);
        const struct faceuse *fu = fu_of(cur);
        // One use in a face of another shell is enough: the whole neighbourhood is drawn once and
        // the search stops. Uses in wire loops or wire edges have no faceuse and don't count as
        // sharing.
        if (fu && fu->s_p != s) {
            nmg_vlblock_around_eu(vbp, eu, tab, fancy, vlfree, tol);
            return;
        }
    } while (cur != eu);
}

void nmg_pl_isect(const char *name, const struct shell *s, struct zu_list *vlfree,
                  const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    ZN_CK_TOL(tol);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;

    // A single table and block serve the whole shell, so the marks left by one edge are seen when
    // a later loop reaches the same edge.
    long *tab = nmgplot::new_tab(model_of(s), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    zu_log("overlay %s\n", name);

    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
            // A loop that is a lone vertex has no edges to test. Any child other than a vertexuse
            // or edgeuse means a damaged structure and stops the program.
            if (child == NMG_VERTEXUSE_MAGIC) continue;
            if (child != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_pl_isect() bad loopuse down\n");
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                nmg_pl_edges_in_2_shells(vbp, tab, eu, 0, vlfree, tol);
            }
        }
    }

    zv_plot_vlblock(fp, vbp);
    zv_vlblock_free(vbp);
    zu_free(tab, "nmg debug plot tab[]");
    fclose(fp);
}

void nmg_pl_comb_fu(int num1, int num2, const struct faceuse *fu, struct zu_list *vlfree) {
    // The file needs both PLOTEM and FCUT, whereas the display needs only PL_ANIM. The name comes
    // from the two numbers, not a counter: 3 and 7 give comb3.7.plot3, and a repeat of the pair
    // overwrites it.
    const bool to_file = (nmg_debug & NMG_DEBUG_PLOTEM) != 0 && (nmg_debug & NMG_DEBUG_FCUT) != 0;
    if (!to_file && !(nmg_debug & NMG_DEBUG_PL_ANIM)) return;
    NMG_CK_FACEUSE(fu);

    long *tab = nmgplot::new_tab(model_of(fu), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_fu(vbp, fu, tab, 3, vlfree);

    if (to_file) {
        char name[64];
        snprintf(name, sizeof name, "comb%d.%d.plot3", num1, num2);
        FILE *fp = nmgplot::open_plot_file(name);
        if (fp) {
            zu_log("overlay %s\n", name);
            zv_plot_vlblock(fp, vbp);
            fclose(fp);
        }
    }
    show(vbp, tab, kShortDelay, true);
}

void nmg_pl_2fu(const char *filename, const struct faceuse *fu1, const struct faceuse *fu2,
                int show_mates, struct zu_list *vlfree) {
    if (!(nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PLOTEM))) return;
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);

    // The table is sized from fu1's model but also indexed by fu2's structures, so both faceuses
    // must belong to the same model.
    long *tab = nmgplot::new_tab(model_of(fu1), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_fu(vbp, fu1, tab, 3, vlfree);
    if (show_mates) {
        nmg_vlblock_fu(vbp, fu1->fumate_p, tab, 3, vlfree);
        nmg_vlblock_fu(vbp, fu2, tab, 3, vlfree);
        nmg_vlblock_fu(vbp, fu2->fumate_p, tab, 3, vlfree);
    } else {
        nmg_vlblock_fu(vbp, fu2, tab, 3, vlfree);
    }

    if (nmg_debug & NMG_DEBUG_PLOTEM) {
        char name[32];
        // filename is itself the printf format and receives the counter, so it must contain
        // exactly one int conversion: "pair%d.plot3" first gives pair1.plot3. The result is cut to
        // 31 characters.
        snprintf(name, sizeof name, filename, pl_2fu_count.fetch_add(1));
        zu_log("overlay %s\n", name);
        write_block(name, vbp);
    }
    show(vbp, tab, kShortDelay, false);
}

void nmg_face_plot(const struct faceuse *fu, struct zu_list *vlfree) {
    if (!(nmg_debug & (NMG_DEBUG_PL_ANIM | NMG_DEBUG_PLOTEM))) return;
    NMG_CK_FACEUSE(fu);

    long *tab = nmgplot::new_tab(model_of(fu), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_fu(vbp, fu, tab, 3, vlfree);

    if (nmg_debug & NMG_DEBUG_PLOTEM) {
        char name[64];
        snprintf(name, sizeof name, "face%d.plot3", face_plot_count.fetch_add(1));
        zu_log("overlay %s\n", name);
        write_block(name, vbp);
    }
    show(vbp, tab, kFaceDelay, true);
}

void nmg_2face_plot(const struct faceuse *fu1, const struct faceuse *fu2, struct zu_list *vlfree) {
    // Only the display hook is served here; PLOTEM alone produces nothing.
    if (!(nmg_debug & NMG_DEBUG_PL_ANIM)) return;
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);

    long *tab = nmgplot::new_tab(model_of(fu1), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_fu(vbp, fu1, tab, 3, vlfree);
    nmg_vlblock_fu(vbp, fu2, tab, 3, vlfree);
    show(vbp, tab, kFaceDelay, true);
}

void nmg_face_lu_plot(const struct loopuse *lu, const struct vertexuse *vu1,
                      const struct vertexuse *vu2, struct zu_list *vlfree) {
    if (!(nmg_debug & NMG_DEBUG_PLOTEM)) return;
    plot_lu_and_line(face_lu_plot_count, lu, vu1, vu2, nullptr, vlfree);
}

void nmg_plot_lu_ray(const struct loopuse *lu, const struct vertexuse *vu1,
                     const struct vertexuse *vu2, const vect_t left, struct zu_list *vlfree) {
    if (!(nmg_debug & NMG_DEBUG_PLOTEM)) return;
    plot_lu_and_line(lu_ray_plot_count, lu, vu1, vu2, left, vlfree);
}

void nmg_plot_ray_face(const char *fname, const point_t pt, const vect_t dir,
                       const struct faceuse *fu, struct zu_list *vlfree) {
    if (!(nmg_debug & NMG_DEBUG_NMGRT)) return;
    NMG_CK_FACEUSE(fu);

    char name[1024];
    snprintf(name, sizeof name, "%s%0d.plot3", fname, ray_face_plot_count.fetch_add(1));
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) {
        zu_log("plot_ray_face cannot open %s", name);
        return;
    }

    long *tab = nmgplot::new_tab(model_of(fu), "nmg debug plot tab[]");
    // nmg_pl_fu writes directly to the file, so no block is needed and the table can go before the
    // ray is added.
    nmg_pl_fu(fp, fu, tab, 200, 200, 200, vlfree);
    zu_free(tab, "nmg debug plot tab[]");

    point_t end;
    // The ray's drawn length is 1000 times the length of dir, which makes it 1000 units only for a
    // unit direction.
    VJOIN1(end, pt, 1000.0, dir);
    plot3_pdv_3line(fp, pt, end);
    fclose(fp);
    zu_log("overlay %s\n", name);
}

void nmg_plot_lu_around_eu(const char *fname, const struct edgeuse *eu, struct zu_list *vlfree,
                           const struct zn_tol *tol) {
    // No debug flag guards this routine, so each call makes a file.
    NMG_CK_EDGEUSE(eu);
    ZN_CK_TOL(tol);

    char name[256];
    snprintf(name, sizeof name, "%s%0d.plot3", fname, lu_around_eu_plot_count.fetch_add(1));
    zu_log("overlay %s\n", name);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) {
        zu_log("plot_lu_around_eu() cannot open %s", name);
        return;
    }

    long *tab = nmgplot::new_tab(model_of(eu), "nmg debug plot tab[]");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    // The edge's neighbourhood goes in first, with whiskers and angles, and the same table is then
    // handed to the loops so that they share its marks.
    nmg_vlblock_around_eu(vbp, eu, tab, 1, vlfree, tol);

    // The loops of the uses on this side of every face around the edge.
    const struct edgeuse *cur = eu;
    do {
        const struct loopuse *lu = lu_of(cur);
        if (lu) nmg_vlblock_lu(vbp, lu, tab, 80, 100, 170, 0, vlfree);
        NMG_CK_EDGEUSE(cur->radial_p);
        cur = cur->radial_p->eumate_p;
        NMG_CK_EDGEUSE(cur);
    } while (cur != eu);

    zv_plot_vlblock(fp, vbp);
    fclose(fp);
    zv_vlblock_free(vbp);
    zu_free(tab, "nmg debug plot tab[]");
}
