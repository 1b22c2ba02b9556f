// Vertices and edges of one shell against the other shell of a Boolean: decided by shared
// topology where the two shells meet, by the point classifier elsewhere. The class lists double
// as a cache, so each vertex and edge is worked out once.
#include <stdio.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zv/plot3.h>

#include <atomic>

#include "class/class_private.h"
#include "plot/plot_util.h"

namespace {

// Number of the next "nmg_class%d.plot3" file (edges found crossing the other shell); never reset.
std::atomic<int> uncut_edge_plot_count{0};

bool classify_dbg() {
    return (nmg_debug & NMG_DEBUG_CLASSIFY) != 0;
}

const fastf_t *vertex_pt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

// The status recorded for element index i in the four lists, or 0 when it has none yet.
int cached_status(char **classlist, int64_t i) {
    if (classlist[NMG_CLASS_AinB][i]) return INSIDE;
    if (classlist[NMG_CLASS_AonBshared][i] || classlist[NMG_CLASS_AonBanti][i]) return ON_SURF;
    if (classlist[NMG_CLASS_AoutB][i]) return OUTSIDE;
    return 0;
}

// Whether some use of v lies in shell s; *reason says which kind of use.
bool vertex_used_in_shell(const struct vertex *v, const struct shell *s, const char **reason) {
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        switch (*vu->up.magic_p) {
            case NMG_EDGEUSE_MAGIC:
                if (nmg_find_s_of_eu(vu->up.eu_p) == s) {
                    *reason = "an edgeuse of vertex is on shell";
                    return true;
                }
                break;
            case NMG_SHELL_MAGIC:
                if (vu->up.s_p == s) {
                    *reason = "vertex is shell's lone vertex";
                    return true;
                }
                break;
            case NMG_LOOPUSE_MAGIC:
                if (nmg_find_s_of_lu(vu->up.lu_p) == s) {
                    *reason = "a loopuse of vertex is on shell";
                    return true;
                }
                break;
            default:
                zu_bomb("class_vu_vs_s(): bad vertex UP pointer\n");
        }
    }
    return false;
}

// Marks index i in list `which` and returns status.
int mark(char **classlist, int which, int64_t i, int status) {
    classlist[which][i] = 1;
    return status;
}

// Status and mark for a result of the point classifier, 0 for Unknown; an on-shared answer stops
// with shared_msg.
int status_of_pnt_class(int cls, char **classlist, int64_t i, const char *shared_msg) {
    switch (cls) {
        case NMG_CLASS_AinB:
            return mark(classlist, NMG_CLASS_AinB, i, INSIDE);
        case NMG_CLASS_AonBanti:
            return mark(classlist, NMG_CLASS_AonBanti, i, ON_SURF);
        case NMG_CLASS_AoutB:
            return mark(classlist, NMG_CLASS_AoutB, i, OUTSIDE);
        case NMG_CLASS_AonBshared:
            zu_bomb(shared_msg);
        default:
            return 0;
    }
}

// Reports an edge whose one end is inside and whose other end is outside s, which cracking
// should have cut; never returns.
[[noreturn]] void edge_not_cut(const struct edgeuse *eu, const struct shell *s, int c1, int c2,
                               char **classlist, struct zu_list *vlfree, const struct zn_tol *tol) {
    char name[64];
    snprintf(name, sizeof name, "nmg_class%d.plot3", uncut_edge_plot_count++);
    const fastf_t *v1 = vertex_pt(eu->vu_p->v_p);
    const fastf_t *v2 = vertex_pt(eu->eumate_p->vu_p->v_p);
    if (FILE *fp = nmgplot::open_plot_file(name)) {
        nmg_pl_s(fp, s, vlfree);
        plot3_pl_color(fp, 255, 255, 0);
        plot3_pdv_3line(fp, v1, v2);
        fclose(fp);
    }
    zu_log("%s has classification status %s\n", "class_eu_vs_s(): eu vu",
           nmgclass::status_name(c1));
    zu_log("%s has classification status %s\n", "class_eu_vs_s(): eumate vu",
           nmgclass::status_name(c2));
    if (nmg_debug) {
        zu_log("class_eu_vs_s(): Edge not cut, doing it over\n");
        const int64_t i1 = eu->vu_p->v_p->index;
        const int64_t i2 = eu->eumate_p->vu_p->v_p->index;
        for (int64_t i : {i1, i2}) {
            classlist[NMG_CLASS_AinB][i] = 0;
            classlist[NMG_CLASS_AoutB][i] = 0;
        }
        nmg_debug |= NMG_DEBUG_CLASSIFY;
        (void)class_vu_vs_s(eu->vu_p, s, classlist, vlfree, tol);
        (void)class_vu_vs_s(eu->eumate_p->vu_p, s, classlist, vlfree, tol);
        nmg_euprint("class_eu_vs_s(): didn't this edge get cut?", eu);
        nmg_pr_eu(eu, "class_eu_vs_s():");
    }
    zu_log("class_eu_vs_s(): wrote %s\n", name);
    zu_bomb("class_eu_vs_s():  edge didn't get cut\n");
}

// Classifies an edge both of whose ends lie on s.
int class_on_edge(const struct edgeuse *eu, const struct shell *s, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol, const char **reason) {
    const int64_t ei = eu->e_p->index;

    // A use of the same edge in s settles it.
    for (const struct edgeuse *cur = eu->radial_p->eumate_p; cur != eu;
         cur = cur->radial_p->eumate_p) {
        NMG_CK_EDGEUSE(cur);
        if (nmg_find_s_of_eu(cur) == s) {
            *reason = "a radial edgeuse is on shell";
            return mark(classlist, NMG_CLASS_AonBshared, ei, ON_SURF);
        }
    }
    // So does another edge of s between the same two points.
    if (nmg_find_matching_eu_in_s(eu, s)) {
        *reason = "another eu between same vertices is on shell";
        return mark(classlist, NMG_CLASS_AonBshared, ei, ON_SURF);
    }

    // Otherwise classify points along the edge, trying again nearer its ends when one cannot be
    // decided.
    struct Sample {
        double t;
        const char *why;
    };
    static const Sample samples[] = {
        {0.5, "midpoint classification (both verts ON)"},
        {0.1, "point near EU start classification (both verts ON)"},
        {0.9, "point near EU end classification (both verts ON)"},
    };
    const fastf_t *v1 = vertex_pt(eu->vu_p->v_p);
    const fastf_t *v2 = vertex_pt(eu->eumate_p->vu_p->v_p);
    vect_t dir;
    VSUB2(dir, v2, v1);
    for (const Sample &smp : samples) {
        point_t pt;
        VJOIN1(pt, v1, smp.t, dir);
        const int cls = nmg_class_pnt_s(pt, s, 0, vlfree, tol);
        const int status = status_of_pnt_class(
            cls, classlist, ei,
            "class_eu_vs_s(): function nmg_class_pnt_s returned AonBshared when it can only "
            "return AonBanti\n");
        if (status) {
            *reason = smp.why;
            return status;
        }
    }
    zu_log("class_eu_vs_s(): nmg_class=%s\n", nmg_class_name(NMG_CLASS_Unknown));
    nmg_euprint("class_eu_vs_s(): Why wasn't this edge in or out?", eu);
    zu_bomb("class_eu_vs_s(): nmg_class_pnt_s() midpoint failure\n");
}

// Classifies the edge of eu; the caller logs and displays the result.
int class_eu_status(const struct edgeuse *eu, const struct shell *s, char **classlist,
                    struct zu_list *vlfree, const struct zn_tol *tol, const char **reason) {
    const struct edge *e = eu->e_p;
    NMG_CK_EDGE(e);
    const int64_t ei = e->index;

    if (int status = cached_status(classlist, ei)) {
        *reason = "of cached classification";
        return status;
    }

    // An edge clear of s's box is outside, and so are both its ends.
    const struct vertex *va = eu->vu_p->v_p;
    const struct vertex *vb = eu->eumate_p->vu_p->v_p;
    const fastf_t *v1 = vertex_pt(va);
    const fastf_t *v2 = vertex_pt(vb);
    NMG_CK_SHELL_A(s->sa_p);
    const fastf_t *smin = s->sa_p->min_pt;
    const fastf_t *smax = s->sa_p->max_pt;
    const double d = tol->dist;
    bool clear = false;
    for (int k = 0; k < 3 && !clear; k++) {
        const double lo = v1[k] < v2[k] ? v1[k] : v2[k];
        const double hi = v1[k] > v2[k] ? v1[k] : v2[k];
        if (lo > smax[k] + d || smin[k] > hi + d) clear = true;
    }
    if (clear) {
        classlist[NMG_CLASS_AoutB][va->index] = 1;
        classlist[NMG_CLASS_AoutB][vb->index] = 1;
        *reason = "of cached classification";
        return mark(classlist, NMG_CLASS_AoutB, ei, OUTSIDE);
    }

    const int c1 = class_vu_vs_s(eu->vu_p, s, classlist, vlfree, tol);
    const int c2 = class_vu_vs_s(eu->eumate_p->vu_p, s, classlist, vlfree, tol);

    if ((c1 == INSIDE && c2 == OUTSIDE) || (c1 == OUTSIDE && c2 == INSIDE))
        edge_not_cut(eu, s, c1, c2, classlist, vlfree, tol);
    if (c1 == ON_SURF && c2 == ON_SURF) return class_on_edge(eu, s, classlist, vlfree, tol, reason);
    if (c1 == OUTSIDE || c2 == OUTSIDE) {
        *reason = "at least one vert OUT";
        return mark(classlist, NMG_CLASS_AoutB, ei, OUTSIDE);
    }
    if (c1 == INSIDE && c2 == INSIDE) {
        *reason = "both verts IN";
        return mark(classlist, NMG_CLASS_AinB, ei, INSIDE);
    }
    if ((c1 == INSIDE && c2 == ON_SURF) || (c1 == ON_SURF && c2 == INSIDE)) {
        *reason = "one vert IN, one ON";
        return mark(classlist, NMG_CLASS_AinB, ei, INSIDE);
    }
    zu_log("class_eu_vs_s(): eu's vert is %s, mate's vert is %s\n", nmgclass::status_name(c1),
           nmgclass::status_name(c2));
    zu_bomb("class_eu_vs_s(): inconsistent edgeuse\n");
}

}  // namespace

int class_vu_vs_s(const struct vertexuse *vu, const struct shell *s, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_SHELL(s);
    const struct vertex *v = vu->v_p;
    const fastf_t *pt = vertex_pt(v);
    if (classify_dbg())
        zu_log("class_vu_vs_s(vu=%p, v=%p) pt=(%g, %g, %g)\n", (const void *)vu, (const void *)v,
               V3ARGS(pt));

    const char *reason = nullptr;
    int status = cached_status(classlist, v->index);
    if (status) {
        reason = "of cached classification";
    } else if (vertex_used_in_shell(v, s, &reason)) {
        status = mark(classlist, NMG_CLASS_AonBshared, v->index, ON_SURF);
    } else {
        if (classify_dbg()) {
            // A vertex of s at the same point should have been fused with this one.
            zu_log("class_vu_vs_s(): Can't classify vertex via topology\n");
            if (const struct vertex *sv = nmg_find_pnt_in_shell(s, pt, tol)) {
                zu_log("vu=%p, v=%p, sv=%p, pt=(%g, %g, %g)\n", (const void *)vu, (const void *)v,
                       (const void *)sv, V3ARGS(pt));
                zu_bomb("class_vu_vs_s(): logic error, vertex topology not shared properly\n");
            }
        }
        const int cls = nmg_class_pnt_s(pt, s, 0, vlfree, tol);
        reason = "of nmg_class_pnt_s()";
        status = status_of_pnt_class(
            cls, classlist, v->index,
            "class_vu_vs_s(): function nmg_class_pnt_s returned AonBshared when it can only "
            "return AonBanti\n");
        if (!status) {
            zu_log("class_vu_vs_s(): nmg_class=%s\n", nmg_class_name(cls));
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "pt", V3ARGS(pt));
            zu_bomb("class_vu_vs_s(): nmg_class_pnt_s() failure\n");
        }
    }

    if (classify_dbg())
        zu_log("class_vu_vs_s(vu=%p) return %s because %s\n", (const void *)vu,
               nmgclass::status_name(status), reason);
    return status;
}

int class_eu_vs_s(const struct edgeuse *eu, const struct shell *s, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (classify_dbg()) {
        zu_log("class_eu_vs_s(eu=%p (e_p=%p, lu=%p), s=%p)\n", (const void *)eu,
               (const void *)eu->e_p, (const void *)eu->up.lu_p, (const void *)s);
        nmg_euprint("class_eu_vs_s\t", eu);
    }

    const char *reason = nullptr;
    const int status = class_eu_status(eu, s, classlist, vlfree, tol, &reason);

    if (nmg_debug & NMG_DEBUG_GRAPHCL)
        nmg_show_broken_classifier_stuff(&eu->l.magic, classlist, nmg_broken_shown == 0, 0, nullptr,
                                         vlfree);
    if (classify_dbg())
        zu_log("class_eu_vs_s(eu=%p) return %s because %s\n", (const void *)eu,
               nmgclass::status_name(status), reason);
    return status;
}
