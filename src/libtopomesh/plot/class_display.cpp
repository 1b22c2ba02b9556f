// The classifier display: the elements of a shell drawn in the colours of their classes in the
// Boolean class lists, handed to the interactive display (optionally waiting for Ctrl-C) or
// written to numbered plot files.

#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_vlist.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "plot/plot_util.h"

// Set to 1 as soon as the display function is entered, before anything is drawn; nothing in this
// file sets it back to 0.
char nmg_broken_shown = 0;

namespace {

// Colours by class: in, on shared, on anti, out, in no list, no lists at all.
const int broken_colors[6][3] = {
    {100, 100, 255}, {255, 50, 50}, {255, 50, 255}, {50, 255, 50}, {255, 255, 255}, {255, 255, 125},
};
// Both constants are row numbers in broken_colors. They follow rows 0 to 3, which match the four
// class lists, so reordering the table means changing these too.
constexpr int CLASS_NONE = 4;
constexpr int CLASS_NO_LISTS = 5;

// Process-wide display state kept between calls. One model is displayed by one thread.
struct Display {
    // Borrowed from the caller: each display call stores its own pointer here and class_of reads
    // it while drawing. It may be null, and so may each of its four lists.
    char **classlist = nullptr;
    // Owned here. It outlives a call when the display hook is set, so that later calls without
    // all_new add to the same picture; after a plot file is attempted it is freed.
    struct zv_vlblock *vbp = nullptr;
    long *tab = nullptr;  // one entry per structure index: edges and vertices drawn once
    size_t tab_len = 0;
    int last_class = CLASS_NONE;
};
Display disp;
std::atomic<int> cbroke_count{0};
// A signal handler may portably write this type, and volatile makes the waiting loop read it
// afresh on each pass.
volatile sig_atomic_t stop_flag = 0;

// The class of the element whose shared part has index `shared` and whose use (for edgeuses and
// vertexuses) has index `use`, or -1 for none.
int class_of(int64_t shared, int64_t use) {
    if (!disp.classlist) return CLASS_NO_LISTS;
    // The lowest list number wins, and the shared part is looked up in all four lists before the
    // use is tried. An edge marked in list 3 whose edgeuse is marked in list 0 therefore gives 3.
    for (int k = 0; k < 4; k++)
        if (disp.classlist[k] && disp.classlist[k][shared]) return k;
    if (use >= 0)
        for (int k = 0; k < 4; k++)
            if (disp.classlist[k] && disp.classlist[k][use]) return k;
    return CLASS_NONE;
}

// Needs disp.vbp, so the display function must have created the block first. Afterwards last_class
// holds the class of the latest chain asked for, be it for an edge, a vertex or a loop;
// nmg_show_broken_eu reads it when it colours arrows.
struct zu_list *chain_for(int cls) {
    disp.last_class = cls;
    return zv_vlblock_find(disp.vbp, broken_colors[cls][0], broken_colors[cls][1],
                           broken_colors[cls][2]);
}

void line(struct zu_list *vh, struct zu_list *vlfree, const point_t a, const point_t b) {
    zv_vlist_append(vlfree, vh, a, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(vlfree, vh, b, ZV_VLIST_LINE_DRAW);
}

void nmg_display_sigint(int) { stop_flag = 1; }

void nmg_show_broken_vu(struct zv_vlblock *vbp, const struct vertexuse *vu, struct zu_list *vlfree) {
    (void)vbp;
    NMG_CK_VERTEXUSE(vu);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    if (nmgplot::seen(disp.tab, v->index)) return;
    struct zu_list *vh = chain_for(class_of(v->index, vu->index));
    const double *p = v->vg_p->coord;
    // A zero-length line stands for the point itself; the cross around it makes it visible.
    line(vh, vlfree, p, p);
    // The arms have a fixed length in model units, whatever the size of the model: a vertex at x =
    // 2 gets an x arm from 2.05 to 1.95.
    for (int axis = 0; axis < 3; axis++) {
        point_t a, b;
        VMOVE(a, p);
        VMOVE(b, p);
        a[axis] += 0.05;
        b[axis] -= 0.05;
        line(vh, vlfree, a, b);
    }
    zv_vlist_append(vlfree, vh, p, ZV_VLIST_LINE_MOVE);
}

// The edge is drawn once, by whichever of its edgeuses arrives first, and that edgeuse's index
// also counts in choosing the class. The arrow belongs to the edgeuse, so it is drawn outside the
// table check, even when the edge was already done.
void nmg_show_broken_eu(struct zv_vlblock *vbp, const struct edgeuse *eu, int fancy,
                        struct zu_list *vlfree) {
    NMG_CK_EDGEUSE(eu);
    const struct edge *e = eu->e_p;
    NMG_CK_EDGE(e);
    if (!nmgplot::seen(disp.tab, e->index)) {
        struct zu_list *vh = chain_for(class_of(e->index, eu->index));
        const double *p1 = eu->vu_p->v_p->vg_p->coord;
        const double *p2 = eu->eumate_p->vu_p->v_p->vg_p->coord;
        vect_t d;
        point_t a, b;
        VSUB2(d, p2, p1);
        // Only the middle 80% of the edge is drawn, leaving gaps that keep the vertex marks
        // readable. For an edge from x = 0 to x = 10 the line runs from 9 to 1.
        VJOIN1(a, p1, 0.9, d);
        VJOIN1(b, p1, 0.1, d);
        line(vh, vlfree, a, b);
        nmg_show_broken_vu(vbp, eu->vu_p, vlfree);
        nmg_show_broken_vu(vbp, eu->eumate_p->vu_p, vlfree);
    }
    if (!fancy) return;
    const struct loopuse *lu = nmgplot::lu_of(eu);
    // Arrows are offset into a face, so wire edges and loops that hang directly from a shell get
    // none.
    if (!lu || *lu->up.magic_p != NMG_FACEUSE_MAGIC) return;

    int r = broken_colors[disp.last_class][0];
    int g = broken_colors[disp.last_class][1];
    int b = broken_colors[disp.last_class][2];
    const int orientation = lu->up.fu_p->orientation;
    if (orientation == OT_SAME) {
        r += 50;
    } else if (orientation == OT_OPPOSITE) {
        r -= 50;
    } else {
        r = g = b = 255;
    }
    point_t base, tip, radial_tick, next_base;
    nmg_eu_coords(eu, base, tip);
    nmg_eu_radial_point(eu->radial_p, radial_tick);
    nmg_eu_next_point(eu, next_base);
    line(zv_vlblock_find(vbp, r, g, b), vlfree, base, tip);
    line(zv_vlblock_find(vbp, r, g - 20, b), vlfree, tip, radial_tick);
    line(zv_vlblock_find(vbp, 0, 100, 0), vlfree, tip, next_base);
}

void nmg_show_broken_lu(struct zv_vlblock *vbp, const struct loopuse *lu, int fancy,
                        struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    const struct zu_list *first = lu->down_hd.forw;
    // A loop holds either edgeuses or a single vertexuse, told apart by the magic number of the
    // first list entry. The comparison with the list head comes first because in an empty list
    // forw leads back to the head, which is no child.
    if (first != &lu->down_hd && *reinterpret_cast<const uint32_t *>(first) == NMG_VERTEXUSE_MAGIC) {
        nmg_show_broken_vu(vbp, reinterpret_cast<const struct vertexuse *>(first), vlfree);
        return;
    }
    if (nmg_debug & NMG_DEBUG_GRAPHCL) {
        for (const struct zu_list *l = lu->down_hd.forw; l != &lu->down_hd; l = l->forw)
            nmg_show_broken_eu(vbp, reinterpret_cast<const struct edgeuse *>(l), fancy, vlfree);
    }
    struct zu_list *vh = chain_for(class_of(lu->l_p->index, -1));

    // Default normal for loops outside a face and for faces whose geometry is not a plane. The two
    // reversals below cancel out, so an opposite faceuse of a flipped face keeps the plane's own
    // normal.
    vect_t N = {0, 0, 1};
    if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) {
        const struct faceuse *fu = lu->up.fu_p;
        const struct face *f = fu->f_p;
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) VMOVE(N, f->g.plane_p->N);
        if (fu->orientation != OT_SAME) VREVERSE(N, N);
        if (f->flip) VREVERSE(N, N);
    }
    // With both debug bits set the loop is drawn as filled polygons, with the loop bit alone as an
    // outline in style 0. Without the loop bit no loop geometry is added, and what shows is the
    // edges drawn under the other bit.
    if ((nmg_debug & NMG_DEBUG_GRAPHCL) && (nmg_debug & NMG_DEBUG_PL_LOOP))
        nmg_lu_to_vlist(vh, lu, NMG_STYLE_POLYGONS, N, vlfree);
    else if (nmg_debug & NMG_DEBUG_PL_LOOP)
        nmg_lu_to_vlist(vh, lu, 0, N, vlfree);
}

// Visits faces first, then wire loops, wire edges and the lone vertex. The table is shared by all
// of them, so an edge or vertex met in a face is not drawn again when a wire part also uses it.
void nmg_show_broken_s(struct zv_vlblock *vbp, const struct shell *s, int fancy,
                       struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    for (const struct zu_list *f = s->fu_hd.forw; f != &s->fu_hd; f = f->forw) {
        const auto *fu = reinterpret_cast<const struct faceuse *>(f);
        for (const struct zu_list *l = fu->lu_hd.forw; l != &fu->lu_hd; l = l->forw)
            nmg_show_broken_lu(vbp, reinterpret_cast<const struct loopuse *>(l), fancy, vlfree);
    }
    for (const struct zu_list *l = s->lu_hd.forw; l != &s->lu_hd; l = l->forw)
        nmg_show_broken_lu(vbp, reinterpret_cast<const struct loopuse *>(l), fancy, vlfree);
    for (const struct zu_list *l = s->eu_hd.forw; l != &s->eu_hd; l = l->forw)
        nmg_show_broken_eu(vbp, reinterpret_cast<const struct edgeuse *>(l), fancy, vlfree);
    if (s->vu_p) nmg_show_broken_vu(vbp, s->vu_p, vlfree);
}

}  // namespace

// Sets up the state in disp, walks down from whatever structure p points to, then hands the block
// over. With a display hook the block and the table survive for the next call; without one they
// are released after the plot file is attempted.
extern "C" void nmg_show_broken_classifier_stuff(const uint32_t *p, char **classlist, int all_new, int fancy,
                                      const char *a_string, struct zu_list *vlfree) {
    disp.classlist = classlist;
    nmg_broken_shown = 1;
    if (!disp.vbp) {
        disp.vbp = zv_vlblock_init(vlfree, 32);
    } else if (all_new) {
        zv_vlblock_free(disp.vbp);
        disp.vbp = zv_vlblock_init(vlfree, 32);
    }

    const struct model *m = nmg_find_model(p);
    // Indices run up to and including maxindex, hence the extra entry.
    const size_t need = (size_t)m->maxindex + 1;
    if (disp.tab) {
        if (m->maxindex >= (int64_t)disp.tab_len) {
            zu_log("nmg_show_broken_classifier_stuff() maxindex increased! was %d, now %ld\n",
                   (int)disp.tab_len, (long)need);
            disp.tab = static_cast<long *>(zu_realloc(disp.tab, need * sizeof(long), "broken tab"));
            // The grown part comes back from the reallocation uninitialised and has to be cleared,
            // or elements with new indices could pass for already drawn. Old entries keep their
            // marks unless all_new clears them below.
            memset(disp.tab + disp.tab_len, 0, (need - disp.tab_len) * sizeof(long));
            disp.tab_len = need;
        }
        if (all_new) memset(disp.tab, 0, need * sizeof(long));
    } else {
        disp.tab = static_cast<long *>(zu_calloc(need, sizeof(long), "broken tab"));
        disp.tab_len = need;
    }

    struct zv_vlblock *vbp = disp.vbp;
    // Each structure starts with its magic number, so the first word tells which type p really
    // points to and which cast is valid.
    switch (*p) {
    case NMG_MODEL_MAGIC: {
        const auto *mp = reinterpret_cast<const struct model *>(p);
        for (const struct zu_list *r = mp->r_hd.forw; r != &mp->r_hd; r = r->forw) {
            const auto *rp = reinterpret_cast<const struct nmgregion *>(r);
            for (const struct zu_list *s = rp->s_hd.forw; s != &rp->s_hd; s = s->forw)
                nmg_show_broken_s(vbp, reinterpret_cast<const struct shell *>(s), fancy, vlfree);
        }
        break;
    }
    case NMG_REGION_MAGIC: {
        const auto *rp = reinterpret_cast<const struct nmgregion *>(p);
        for (const struct zu_list *s = rp->s_hd.forw; s != &rp->s_hd; s = s->forw)
            nmg_show_broken_s(vbp, reinterpret_cast<const struct shell *>(s), fancy, vlfree);
        break;
    }
    case NMG_SHELL_MAGIC:
        nmg_show_broken_s(vbp, reinterpret_cast<const struct shell *>(p), fancy, vlfree);
        break;
    case NMG_FACE_MAGIC:
    case NMG_FACEUSE_MAGIC: {
        const struct faceuse *fu = *p == NMG_FACE_MAGIC
                                       ? reinterpret_cast<const struct face *>(p)->fu_p
                                       : reinterpret_cast<const struct faceuse *>(p);
        for (const struct zu_list *l = fu->lu_hd.forw; l != &fu->lu_hd; l = l->forw)
            nmg_show_broken_lu(vbp, reinterpret_cast<const struct loopuse *>(l), fancy, vlfree);
        break;
    }
    case NMG_LOOPUSE_MAGIC:
        nmg_show_broken_lu(vbp, reinterpret_cast<const struct loopuse *>(p), fancy, vlfree);
        break;
    case NMG_EDGE_MAGIC:
        nmg_show_broken_eu(vbp, reinterpret_cast<const struct edge *>(p)->eu_p, fancy, vlfree);
        break;
    case NMG_EDGEUSE_MAGIC:
        nmg_show_broken_eu(vbp, reinterpret_cast<const struct edgeuse *>(p), fancy, vlfree);
        break;
    case NMG_VERTEXUSE_MAGIC:
        nmg_show_broken_vu(vbp, reinterpret_cast<const struct vertexuse *>(p), vlfree);
        break;
    default:
        // An unknown type adds nothing, but the block is still displayed or written with whatever
        // it already holds.
        zu_log("Unknown magic number %u %x %zu %p\n", *p, *p, (size_t)p, (const void *)p);
        break;
    }

    if (nmg_vlblock_anim_upcall) {
        const int delay = (nmg_debug & NMG_DEBUG_PL_SLOW) ? 10 : 0;
        if (a_string) {
            zu_log("NMG Intermediate display Ctrl-C to continue (%s)\n", a_string);
            struct sigaction sa = {}, old = {};
            sa.sa_handler = nmg_display_sigint;
            sigemptyset(&sa.sa_mask);
            sigaction(SIGINT, &sa, &old);
            nmg_vlblock_anim_upcall(vbp, delay, 1);
            // Cleared after the upcall, so a Ctrl-C pressed while the picture was being handed
            // over does not end the wait; one pressed after this point does.
            stop_flag = 0;
            // Without the polling hook there is nothing to wait on: the wait is skipped.
            if (nmg_kedra_debug_display_hack) {
                while (!stop_flag) nmg_kedra_debug_display_hack();
            }
            // Puts back the caller's own SIGINT handling, so Ctrl-C regains its former effect
            // outside the wait.
            sigaction(SIGINT, &old, nullptr);
            zu_log("Continuing\n");
        } else {
            nmg_vlblock_anim_upcall(vbp, delay, 1);
        }
        return;
    }

    char name[64];
    // The number goes up even if the file cannot be opened, so names are not reused within a run:
    // cbroke0.plot3, then cbroke1.plot3.
    snprintf(name, sizeof(name), "cbroke%d.plot3", cbroke_count++);
    if (FILE *fp = nmgplot::open_plot_file(name)) {
        zv_plot_vlblock(fp, vbp);
        fclose(fp);
        zu_log("overlay %s for %s\n", name, a_string ? a_string : "");
    }
    // Dropping both block and table makes each plot file self-contained: the next call starts with
    // an empty picture and a cleared table, whatever all_new says.
    zv_vlblock_free(disp.vbp);
    disp.vbp = nullptr;
    zu_free(disp.tab, "broken tab");
    disp.tab = nullptr;
    disp.tab_len = 0;
}
