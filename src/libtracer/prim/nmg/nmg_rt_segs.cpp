// Rays through NMG solids: the ray fired at the model, the repair of neighbouring hits whose
// states disagree, and the state machine that turns the hit list into segments.

#include <fcntl.h>
#include <setjmp.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_rt.h>
#include <topomesh/nmg_visit.h>
#include <tracer/application.h>
#include <tracer/plot.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>
#include <zv/plot3.h>

#include <atomic>
#include <vector>

#include "nmg_private.h"

// Turns one ray into segments on the caller's list. A shot fills a ray_data, lets the intersector
// build its hit list, makes neighbouring hits agree where their topology allows, and feeds the
// hits in order to a state machine that opens, extends and closes segments through a builder.
// Errors found while the hits are processed are thrown as RayAbandoned; the builder then takes
// back the segments already handed out, and the ray counts as a miss. Hit records end on the
// shared re_nmgfree list, so pointers to them are good only until the lists are freed.
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]

namespace {

constexpr const char *kInternalError =
    "INTERNAL ERROR:  Probably bad geometry.  Trying to continue.\n";

// An internal error: the ray is abandoned.
struct RayAbandoned {};

// A hit code packs two states, the one before the hit in the high four bits and the one after it
// in the low four: 0x24 means in state 2, out state 4.
int in_state(int code) {
    return (code >> 4) & 0xf;
}
int out_state(int code) {
    return code & 0xf;
}

const char *solid_name(const struct soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

const char *purpose(const struct application *ap) {
    return (ap && ap->a_purpose) ? ap->a_purpose : "?";
}

// The format is filled with exactly five values: name, pixel x, pixel y, level and purpose. A new
// caller's format must take %s %d %d %d %s in that order.
void log_primitive(const struct ray_data *rd, const char *fmt) {
    const struct application *ap = rd->application;
    zu_log(fmt, solid_name(rd->soltab), ap ? ap->a_x : 0, ap ? ap->a_y : 0, ap ? ap->a_level : 0,
           purpose(ap));
}

void log_ray(const struct ray_data *rd) {
    zu_log("Ray: pt:(%g %g %g) dir:(%g %g %g)\n", V3ARGS(rd->ray->r_pt), V3ARGS(rd->ray->r_dir));
}

// A target never used before has a null forw and is initialised first; a source with a null forw
// counts as empty. Records are relinked, not copied, so the source ends up empty.
void move_all(struct zu_list *to, struct zu_list *from) {
    if (!to->forw) ZU_LIST_INIT(to);
    while (from->forw && !ZU_LIST_IS_EMPTY(from)) {
        struct zu_list *lp = from->forw;
        zu_list_dequeue(lp);
        zu_list_insert(to, lp);
    }
}

// After this call both of the ray's lists are empty and a pointer kept to one of their hits, such
// as the builder's onto, must not be followed.
void free_lists(struct ray_data *rd) {
    move_all(&re_nmgfree, &rd->hit_list);
    move_all(&re_nmgfree, &rd->miss_list);
}

// Shared by all rays of the process, hence atomic. It only shapes the debug output: the first of a
// run of misses logs a full line, the following ones a dot.
std::atomic<bool> last_ray_missed{false};
std::atomic<int> plot_counter{0};

// The ray plot file: the ray from its start through every hit, coloured by the ray's state.
void plot_ray(const struct ray_data *rd) {
    char name[32];
    // The counter gives each plot in a run its own number. The longest name needs 7 characters for
    // the prefix, 11 for an int and 6 for the suffix, 25 with the terminator, so 32 are enough.
    snprintf(name, sizeof(name), "nmg_ray%02d.plot3", plot_counter.fetch_add(1));
    // O_TRUNC replaces a plot left by an earlier run, while O_NOFOLLOW makes the open fail if the
    // name is a symbolic link, so that no link's target is emptied.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!fp) {
        // When fdopen fails the descriptor still belongs to this function; once it succeeds,
        // fclose closes both.
        if (fd >= 0) close(fd);
        zu_log("nmg_ray_segs: cannot write %s, plot skipped\n", name);
        return;
    }
    zu_log("overlay %s\n", name);
    const fastf_t *from = rd->ray->r_pt;
    int state = NMG_RAY_STATE_OUTSIDE;
    bool alternate = false;
    const struct nmg_hitmiss *a_hit;
    ZU_LIST_FOR(a_hit, nmg_hitmiss, &rd->hit_list) {
        const int in = in_state(a_hit->in_out);
        bool draw = true;
        // The stretch before a hit is drawn in the colour of its state only if the previous hit's
        // out state matches this hit's in state. Stretches where the two disagree alternate
        // between two shades of magenta, so that consecutive ones can be told apart.
        if (in == state) {
            alternate = false;
            if (state == NMG_RAY_STATE_OUTSIDE)
                plot3_pl_color(fp, 255, 255, 255);
            else if (state == NMG_RAY_STATE_ON)
                plot3_pl_color(fp, 155, 155, 255);
            else if (state == NMG_RAY_STATE_INSIDE)
                plot3_pl_color(fp, 55, 255, 55);
            else
                draw = false;
        } else {
            if (alternate)
                plot3_pl_color(fp, 255, 155, 255);
            else
                plot3_pl_color(fp, 255, 55, 255);
            alternate = !alternate;
        }
        // A state that is none of the three leaves a gap, but the start point still moves on to
        // this hit.
        if (draw) plot3_pdv_3line(fp, from, a_hit->hit.hit_point);
        from = a_hit->hit.hit_point;
        state = out_state(a_hit->in_out);
    }
    point_t end;
    // Beyond the last hit the ray is drawn one direction vector further: white if it ended
    // outside, magenta if it did not.
    VADD2(end, from, rd->ray->r_dir);
    if (state == NMG_RAY_STATE_OUTSIDE)
        plot3_pl_color(fp, 255, 255, 255);
    else
        plot3_pl_color(fp, 255, 55, 255);
    plot3_pdv_3line(fp, from, end);
    fclose(fp);
}

void log_hit(const char *title, const struct hit *h) {
    zu_log(title, h->hit_dist, V3ARGS(h->hit_point), V3ARGS(h->hit_normal));
}

void print_seglist(const struct seg *seghead, const char *title) {
    int n = 0;
    const struct seg *sp;
    ZU_LIST_FOR(sp, seg, &seghead->l) n++;
    zu_log("Segment List (%d segments) (%s):\n", n, title);
    zu_log("Seghead:\n%p magic: %08x forw:%p back:%p\n\n", (const void *)seghead,
           seghead->l.magic, (void *)seghead->l.forw, (void *)seghead->l.back);
    ZU_LIST_FOR(sp, seg, &seghead->l) {
        zu_log("%p magic: %08x forw:%p back:%p\n", (const void *)sp, sp->l.magic,
               (void *)sp->l.forw, (void *)sp->l.back);
        log_hit("dist %g  pt(%g, %g, %g) N(%g, %g, %g)  =>\n", &sp->seg_in);
        log_hit("dist %g  pt(%g, %g, %g) N(%g, %g, %g)\n", &sp->seg_out);
    }
}

// ---- Topology around a use, for the repair of disagreeing neighbours ----

void visit_insert(uint32_t *magic_p, void *state, int, struct zu_list *) {
    zu_ptbl_ins_unique(static_cast<struct zu_ptbl *>(state), magic_p);
}

// Only the face, edge and vertex slots are filled; the cleared ones stay null, so loops and uses
// do not enter the table.
void collect_faceuse(struct faceuse *fu, struct zu_ptbl *tbl) {
    struct nmg_visit_table htab;
    memset(&htab, 0, sizeof(htab));
    htab.visit_face = visit_insert;
    htab.visit_edge = visit_insert;
    htab.visit_vertex = visit_insert;
    nmg_visit(&fu->l.magic, &htab, tbl, nullptr);
}

// The parent is a union, told apart by the magic number it points at. An edge that belongs
// directly to a shell, or to a loop without a face, answers null.
struct faceuse *faceuse_of_loop_parent(const struct edgeuse *eu) {
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return nullptr;
    const struct loopuse *lu = eu->up.lu_p;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) return nullptr;
    return lu->up.fu_p;
}

// Walks round the edge from mate to radial until it is back at the start, taking in the faces that
// meet there. Faces go in first, then the edge, then its two end vertices; check_hitstate searches
// from the end of the table and relies on this order to try the vertices first.
void collect_edgeuse(struct edgeuse *eu, struct zu_ptbl *tbl) {
    struct edgeuse *e = eu;
    do {
        if (struct faceuse *fu = faceuse_of_loop_parent(e)) zu_ptbl_ins_unique(tbl, &fu->f_p->l.magic);
        e = e->eumate_p;
        if (struct faceuse *fu = faceuse_of_loop_parent(e)) zu_ptbl_ins_unique(tbl, &fu->f_p->l.magic);
        e = e->radial_p;
    } while (e != eu);
    zu_ptbl_ins_unique(tbl, &eu->e_p->magic);
    zu_ptbl_ins_unique(tbl, &eu->vu_p->v_p->magic);
    zu_ptbl_ins_unique(tbl, &eu->eumate_p->vu_p->v_p->magic);
}

// Goes through all uses of the vertex, not just the given one, so that the edges and faces meeting
// there are found. A use held directly by a shell adds nothing further.
void collect_vertexuse(struct vertexuse *vu, struct zu_ptbl *tbl) {
    struct vertex *v = vu->v_p;
    zu_ptbl_ins_unique(tbl, &v->magic);
    struct vertexuse *u;
    ZU_LIST_FOR(u, vertexuse, &v->vu_hd) {
        const uint32_t parent = *u->up.magic_p;
        if (parent == NMG_EDGEUSE_MAGIC) {
            struct edgeuse *eu = u->up.eu_p;
            zu_ptbl_ins_unique(tbl, &eu->e_p->magic);
            if (struct faceuse *fu = faceuse_of_loop_parent(eu))
                zu_ptbl_ins_unique(tbl, &fu->f_p->l.magic);
        } else if (parent == NMG_LOOPUSE_MAGIC) {
            struct loopuse *lu = u->up.lu_p;
            if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) zu_ptbl_ins_unique(tbl, &lu->up.fu_p->f_p->l.magic);
        } else if (parent != NMG_SHELL_MAGIC) {
            zu_log("Bogus vertexuse parent magic:%s.", zu_identify_magic(parent));
            throw RayAbandoned();
        }
    }
}

void collect_topology(void *use, struct zu_ptbl *tbl) {
    // Emptied on each call, which lets check_hitstate use the same two tables for pair after pair.
    zu_ptbl_reset(tbl);
    if (!use) {
        zu_log("%s:%d NULL l_p\n", __FILE__, __LINE__);
        throw RayAbandoned();
    }
    // The use arrives untyped; its first word is the magic number that tells which structure it
    // is.
    switch (*static_cast<uint32_t *>(use)) {
        case NMG_FACEUSE_MAGIC:
            collect_faceuse(static_cast<struct faceuse *>(use), tbl);
            return;
        case NMG_EDGEUSE_MAGIC:
            collect_edgeuse(static_cast<struct edgeuse *>(use), tbl);
            return;
        case NMG_VERTEXUSE_MAGIC:
            collect_vertexuse(static_cast<struct vertexuse *>(use), tbl);
            return;
        default:
            zu_log("Bogus magic number pointer:%s", zu_identify_magic(*static_cast<uint32_t *>(use)));
            throw RayAbandoned();
    }
}

void log_table(const char *title, const struct zu_ptbl *tbl) {
    zu_log("%s", title);
    for (int64_t i = 0; i < tbl->count; i++) {
        const uint32_t m = *static_cast<const uint32_t *>(ZU_PTBL_GET(tbl, i));
        zu_log("\t%ld %s\n", (long)m, zu_identify_magic(m));
    }
}

void print_list_marking(const struct ray_data *rd, const struct nmg_hitmiss *mark,
                        const char *before, const char *after) {
    const struct nmg_hitmiss *a_hit;
    ZU_LIST_FOR(a_hit, nmg_hitmiss, &rd->hit_list) {
        if (a_hit == mark) {
            zu_log("%s", before);
            nmg_rt_print_hitmiss(a_hit);
            zu_log("%s", after);
        } else {
            nmg_rt_print_hitmiss(a_hit);
        }
    }
}

// Answers the first hit entering from outside, or null; repairs disagreeing neighbours after it.
struct nmg_hitmiss *check_hitstate(struct ray_data *rd) {
    struct zu_list *hd = &rd->hit_list;
    auto *first = reinterpret_cast<struct nmg_hitmiss *>(hd->forw);
    if (in_state(first->in_out) != NMG_RAY_STATE_OUTSIDE || (nmg_debug & NMG_DEBUG_RT_SEGS)) {
        zu_log("check_hitstate()\n");
        nmg_rt_print_hitlist(hd);
        log_ray(rd);
    }
    struct nmg_hitmiss *a_hit = first;
    // Passes over leading hits that do not come from outside. They stay on the list; only the
    // search for disagreeing neighbours starts later.
    while (&a_hit->l != hd && in_state(a_hit->in_out) != NMG_RAY_STATE_OUTSIDE) {
        zu_log("%s[%d]: This better be a 2-manifold face\n", __FILE__, __LINE__);
        log_primitive(rd, "Primitive: %s, pixel=%d %d,  lvl=%d %s\n");
        a_hit = reinterpret_cast<struct nmg_hitmiss *>(a_hit->l.forw);
    }
    if (&a_hit->l == hd) return nullptr;

    struct zu_ptbl a_tbl, next_tbl;
    zu_ptbl_init(&a_tbl, 64, "a_tbl");
    zu_ptbl_init(&next_tbl, 64, "next_tbl");
    // The tables are freed by hand on both ways out, because collect_topology may throw.
    try {
        for (struct nmg_hitmiss *a = a_hit; a->l.forw != hd;
             a = reinterpret_cast<struct nmg_hitmiss *>(a->l.forw)) {
            auto *n = reinterpret_cast<struct nmg_hitmiss *>(a->l.forw);
            // Neighbours agree when the ray leaves one hit in the state in which it reaches the
            // next.
            if (out_state(a->in_out) == in_state(n->in_out)) continue;
            collect_topology(a->out_use, &a_tbl);
            collect_topology(n->out_use, &next_tbl);
            void *common = nullptr;
            // Searching backwards finds the most specific shared element first for an edge use.
            // With faces A and B its table reads A, B, edge, vertex, vertex, so a shared vertex
            // wins over the edge, and the edge over a face.
            for (int64_t i = a_tbl.count - 1; i >= 0; i--) {
                void *p = ZU_PTBL_GET(&a_tbl, i);
                if (p && zu_ptbl_locate(&next_tbl, p) >= 0) {
                    common = p;
                    break;
                }
            }
            if (common) {
                // Two hits that touch a common element are joined by a stretch on the surface:
                // OUT_IN followed by OUT_IN becomes OUT_ON followed by ON_IN. Only the half of
                // each code that faces the other hit changes, so the agreement with the hits
                // further out is untouched.
                a->in_out = (a->in_out & 0xf0) | NMG_RAY_STATE_ON;
                a->out_use = common;
                n->in_out = (NMG_RAY_STATE_ON << 4) | (n->in_out & 0x0f);
                n->in_use = common;
                continue;
            }
            // With nothing in common the pair is logged and left as it is; the loop goes on, and
            // the state machine decides what becomes of the ray.
            zu_log("Unable to fix state transition--->\n");
            zu_log("\tray start = (%f %f %f) dir = (%f %f %f)\n", V3ARGS(rd->ray->r_pt),
                   V3ARGS(rd->ray->r_dir));
            print_list_marking(rd, n, "======= ======\n", "================\n");
            log_table("topo table A\n", &a_tbl);
            log_table("topo table NEXT\n", &next_tbl);
            zu_log("<---Unable to fix state transition\n");
            plot_ray(rd);
            log_primitive(rd, "Primitive: %s, pixel=%d %d,  lvl=%d %s\n");
        }
    } catch (...) {
        zu_ptbl_free(&a_tbl);
        zu_ptbl_free(&next_tbl);
        throw;
    }
    zu_ptbl_free(&a_tbl);
    zu_ptbl_free(&next_tbl);
    return a_hit;
}

// ---- The state machine ----

// Segments of one ray: the open one and those appended, so that an abandoned ray can hand
// them all back.
// A stretch of the ray that runs along the surface (in a face's plane, or along an edge) lies
// on the solid's boundary, not in it: a segment that begins on the surface starts where the
// ray goes in, one that leaves from the surface ends where the ray came onto it, and one that
// never goes in is no segment.
struct SegBuilder {
    struct ray_data *rd;
    struct resource *resp;
    struct seg *open = nullptr;
    std::vector<struct seg *> made;
    bool on_entry = false;                       // the open segment has not yet gone in
    const struct nmg_hitmiss *onto = nullptr;    // where the ray last came from inside onto
                                                 // the surface, while it stays there

    // Follows the ray's state through hit h of an open segment, before the machine's step.
    void track(const struct nmg_hitmiss *h) {
        // Before the first segment there is nothing to follow; set_in records how that one begins.
        if (!open) return;
        const bool goes_in = out_state(h->in_out) == NMG_RAY_STATE_INSIDE;
        // With OUT_ON at 2, ON_IN at 3 and IN_OUT at 5 the segment first starts at 2, is moved
        // here to 3 and ends as 3 to 5.
        if (h->in_out == ON_IN && on_entry) {
            move_in(h);
            on_entry = false;
        }
        // An ON_ON hit changes nothing here, so onto keeps pointing at the place where the ray
        // first reached the surface, however many hits follow along it.
        if (h->in_out == IN_ON)
            onto = h;
        else if (goes_in)
            onto = nullptr;
    }
    void move_in(const struct nmg_hitmiss *h) {
        open->seg_in = h->hit;
        open->seg_in.hit_magic = RT_HIT_MAGIC;
        VMOVE(open->seg_in.hit_normal, h->in_normal);
    }
    // Reuses the open segment if there is one; callers that want a new one call close first.
    // Clearing onto keeps the last segment's surface contact out of this one's exit.
    void set_in(const struct nmg_hitmiss *h) {
        if (!open) {
            RT_GET_SEG(open, resp);
            open->seg_stp = rd->soltab;
        }
        on_entry = h->in_out == OUT_ON || h->in_out == ON_ON;
        onto = nullptr;
        open->seg_in = h->hit;
        open->seg_in.hit_magic = RT_HIT_MAGIC;
        VMOVE(open->seg_in.hit_normal, h->in_normal);
        if (nmg_debug & NMG_DEBUG_RT_SEGS)
            log_hit("Set seg_in:\n\tdist %g  pt(%g, %g, %g) N(%g, %g, %g)\n", &open->seg_in);
    }
    // May be called again for the same segment, in which case the later exit replaces the earlier
    // one.
    void set_out(const struct nmg_hitmiss *h) {
        if (!open) {
            zu_log("%s\n", "bad seg pointer\n");
            throw RayAbandoned();
        }
        // With OUT_IN at 2, IN_ON at 4 and ON_OUT at 6 the segment ends at 4, because the stretch
        // from 4 to 6 only follows the surface.
        if (h->in_out == ON_OUT && onto) {
            // The ray left the inside where it came onto the surface; of that hit's two
            // normals the one facing along the ray is the way out.
            open->seg_out = onto->hit;
            // An outward normal at an exit points along the ray. For direction (1,0,0) and normals
            // (1,0,0) and (0,0,1) the products are 1 and 0, so the first is taken.
            const bool in_faces_out = VDOT(onto->in_normal, rd->ray->r_dir) >
                                      VDOT(onto->out_normal, rd->ray->r_dir);
            VMOVE(open->seg_out.hit_normal, in_faces_out ? onto->in_normal : onto->out_normal);
        } else {
            open->seg_out = h->hit;
            VMOVE(open->seg_out.hit_normal, h->out_normal);
        }
        open->seg_out.hit_magic = RT_HIT_MAGIC;
        if (nmg_debug & NMG_DEBUG_RT_SEGS) {
            log_hit("Set seg_out:\n\tdist %g  pt(%g, %g, %g) N(%g, %g, %g)  =>\n", &open->seg_in);
            log_hit("\tdist %g  pt(%g, %g, %g) N(%g, %g, %g)\n", &open->seg_out);
        }
    }
    void close() {
        if (!open) return;
        open->l.magic = RT_SEG_MAGIC;
        // Still set when no ON_IN followed the entry: OUT_ON at 2 and ON_OUT at 5 leave no segment
        // and are not counted.
        if (on_entry) {
            // Along the surface only.
            RT_FREE_SEG(open, resp);
            open = nullptr;
            on_entry = false;
            return;
        }
        // From here on the segment is on the caller's list; made remembers it so that abandon can
        // take it off again.
        zu_list_insert(&rd->segments->l, &open->l);
        made.push_back(open);
        open = nullptr;
    }
    // Measured from the start of the open segment, not from its exit. step compares it with the
    // tolerance to tell whether a hit falls together with that start.
    double d(const struct nmg_hitmiss *h) const {
        if (!open) {
            zu_log("%s[line:%d]: Bad seg_p pointer\n", __FILE__, __LINE__);
            zu_log("%s", kInternalError);
            throw RayAbandoned();
        }
        return fabs(open->seg_in.hit_dist - h->hit.hit_dist);
    }
    // Hands every segment of the ray back to the resource.
    void abandon() {
        // Finished segments are linked into the caller's list and must be unlinked before they are
        // freed; the open one was never linked. Clearing both records makes a second call do
        // nothing.
        for (struct seg *sp : made) {
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, resp);
        }
        made.clear();
        if (open) {
            open->l.magic = RT_SEG_MAGIC;
            RT_FREE_SEG(open, resp);
            open = nullptr;
        }
    }
};

[[noreturn]] void bogus_status() {
    zu_log("%s[line:%d]: bogus hit in/out status\n", __FILE__, __LINE__);
    zu_log("%s", kInternalError);
    throw RayAbandoned();
}

// Unlike bogus_status this returns, so that run_segs can log the hit list and the state before it
// abandons the ray.
int transition_error(int state) {
    if (state == 0)
        zu_log("%s[line:%d]: State transition error: exit without entry.\n", __FILE__, __LINE__);
    else
        zu_log("%s[line:%d]: State transition error.\n", __FILE__, __LINE__);
    return -2;
}

// One step of the machine: the next state, or a negative value for an error.
int step(int state, const struct nmg_hitmiss *h, SegBuilder &b, double tol) {
    // The codes are grouped by what they mean for a segment: no contact with the outside, leaving
    // to it, coming from it, touching from outside, and ANY_ANY. A code outside these groups
    // abandons the ray.
    const int code = h->in_out;
    enum Col { kInside, kExit, kEnter, kGraze, kAny };
    Col col;
    switch (code) {
        case IN_IN: case IN_ON: case ON_IN: case ON_ON: col = kInside; break;
        case IN_OUT: case ON_OUT: col = kExit; break;
        case OUT_IN: case OUT_ON: col = kEnter; break;
        case OUT_OUT: col = kGraze; break;
        case ANY_ANY: col = kAny; break;
        default: bogus_status();
    }
    // Must run before the transitions: set_out reads the onto that it keeps, and d measures from
    // the start that it may have moved.
    b.track(h);
    auto close_in = [&] { b.close(); b.set_in(h); };
    auto close_in_out = [&] { b.close(); b.set_in(h); b.set_out(h); };
    switch (state) {
        // Nothing is open yet, so the first hit has to come from outside or be ANY_ANY. A graze or
        // an ANY_ANY gets its exit at once, which makes a segment of zero length.
        case 0:
            if (col == kInside || col == kExit) return transition_error(0);
            b.set_in(h);
            if (col == kEnter) return 1;
            b.set_out(h);
            return col == kGraze ? 3 : 4;
        // The segment waits for its exit; further hits inside or along the surface leave it open.
        case 1:
            if (col == kExit || col == kGraze) {
                b.set_out(h);
                return 2;
            }
            return 1;
        // The exit is known but the segment stays open, since another exit may still replace it.
        // OUT_IN at 1, IN_OUT at 3, OUT_IN at 3 closes 1 to 3 and opens a new segment at 3.
        case 2:
            switch (col) {
                case kInside: return transition_error(2);
                case kExit: b.set_out(h); return 2;
                case kEnter: close_in(); return 1;
                case kGraze:
                    if (b.d(h) < tol) { b.set_out(h); return 2; }
                    close_in_out(); return 3;
                case kAny:
                    if (b.d(h) < tol) { b.set_out(h); return 2; }
                    close_in_out(); return 4;
            }
            break;
        // Follows a graze. With a tolerance of 0.0005, OUT_OUT at 2 and OUT_IN at 2.0003 lead to
        // state 5 with the start kept at 2, and IN_OUT at 4 gives 2 to 4. An entry at 2.1 instead
        // closes the zero-length segment and opens another.
        case 3:
            switch (col) {
                case kInside: return b.d(h) < tol ? 3 : transition_error(3);
                case kExit: b.set_out(h); return 2;
                case kEnter:
                    if (b.d(h) < tol) return 5;
                    close_in(); return 1;
                case kGraze:
                    if (b.d(h) <= tol) return 3;
                    close_in_out(); return 3;
                case kAny:
                    if (b.d(h) < tol) return 3;
                    close_in_out(); return 4;
            }
            break;
        // Follows an ANY_ANY hit. An entry close to it goes on with the same segment in state 1,
        // which then needs an exit of its own.
        case 4:
            switch (col) {
                case kInside: case kExit: return transition_error(4);
                case kEnter:
                    if (b.d(h) <= tol) return 1;
                    close_in(); return 1;
                case kGraze:
                    if (b.d(h) <= tol) return 3;
                    close_in_out(); return 3;
                case kAny:
                    if (b.d(h) <= tol) return 4;
                    close_in_out(); return 4;
            }
            break;
        // Both states come after a graze and an entry at nearly the same place, 6 after one more
        // graze there. The exit set by the first graze still stands, so the ray may also end here.
        case 5:
        case 6:
            switch (col) {
                case kInside: return 1;
                case kExit: b.set_out(h); return 2;
                case kEnter:
                    if (b.d(h) < tol) return 5;
                    close_in(); return 1;
                case kGraze:
                    if (b.d(h) < tol) return 6;
                    close_in_out(); return 3;
                case kAny:
                    if (b.d(h) < tol) return state;
                    close_in_out(); return 4;
            }
            break;
    }
    // Reached only if no case above returned; as it never returns, the function needs no final
    // value.
    bogus_status();
}

int run_segs(struct ray_data *rd, SegBuilder &b) {
    // check_hitstate needs at least one hit, so a miss has to leave here; its miss records are
    // still handed back.
    if (ZU_LIST_IS_EMPTY(&rd->hit_list)) {
        free_lists(rd);
        if (nmg_debug & NMG_DEBUG_RT_SEGS) zu_log(last_ray_missed.load() ? "." : "ray missed NMG\n");
        last_ray_missed = true;
        return 0;
    }
    if (nmg_debug & NMG_DEBUG_RT_SEGS) {
        print_seglist(rd->segments, "before");
        zu_log("\n\nnmg_ray_segs(rd)\nsorted nmg/ray hit list\n");
        const struct nmg_hitmiss *a_hit;
        ZU_LIST_FOR(a_hit, nmg_hitmiss, &rd->hit_list) nmg_rt_print_hitmiss(a_hit);
    }
    last_ray_missed = false;

    // Only the null answer matters here, meaning that no hit comes from outside. The machine below
    // still reads the list from its head, now with the repaired codes.
    struct nmg_hitmiss *start = check_hitstate(rd);
    if (!start) {
        free_lists(rd);
        return 0;
    }
    if (nmg_debug & NMG_DEBUG_RT_SEGS) {
        zu_log("----------morphed nmg/ray hit list---------\n");
        const struct nmg_hitmiss *a_hit;
        ZU_LIST_FOR(a_hit, nmg_hitmiss, &rd->hit_list) nmg_rt_print_hitmiss(a_hit);
        plot_ray(rd);
    }

    const double tol = rd->tol->dist;
    int state = 0;
    struct nmg_hitmiss *h;
    ZU_LIST_FOR(h, nmg_hitmiss, &rd->hit_list) {
        const int next = step(state, h, b, tol);
        // The details are logged while the hit list still exists; the throw leads to nmg_ray_segs,
        // which frees it.
        if (next < 0) {
            print_list_marking(rd, h, "", "");
            zu_log("======= State %d ======\n", state);
            nmg_rt_print_hitmiss(h);
            zu_log("================\n");
            log_primitive(rd, "Primitive: %s, pixel=%d %d, lvl=%d %s\n");
            log_ray(rd);
            zu_log("%s", kInternalError);
            throw RayAbandoned();
        }
        state = next;
    }
    // State 1 is the one in which the machine still waits for an exit. In states 2 to 6 seg_out
    // has been set, so the last segment can be closed as it stands.
    if (state == 1) {
        zu_log("%s[line:%d]: Input ended at non-terminal FSM state\n", __FILE__, __LINE__);
        log_ray(rd);
        log_primitive(rd, "Primitive: %s, pixel=%d %d, lvl=%d %s\n");
        zu_log("%s", kInternalError);
        throw RayAbandoned();
    }
    b.close();
    // Comes after the last use of the hits, to which h and the builder's onto point.
    free_lists(rd);
    if (nmg_debug & NMG_DEBUG_RT_SEGS) print_seglist(rd->segments, "after");
    // Counts the segments put on the list, so stretches that only ran along the surface are left
    // out.
    return (int)b.made.size();
}

// Fires rd's ray at its model under a recovery point; false when the intersector stopped.
// The jump back skips the clean-up of the point classification it interrupted: its scratch is
// handed back here.
bool isect_recovering(struct ray_data *rd) {
    // Taken before the intersector starts, so that the release gives back what this ray added and
    // not what was in use before it.
    const size_t scratch = nmg_class_scratch_mark();
    return zu_recovering([rd] { nmg_isect_ray_model(rd, &rt_vlfree); },
                         [scratch] { nmg_class_scratch_release(scratch); });
}

}  // namespace

extern "C" {

// Returns the number of segments added to the caller's list. An abandoned ray answers 0 like a
// miss, with its segments taken back and both hit lists emptied.
int nmg_ray_segs(struct ray_data *rd, struct zu_list *) {
    ZU_CK_MAGIC(rd, NMG_RAY_DATA_MAGIC, "ray_data");
    nmg_ck_hitmiss_list(&rd->hit_list, __FILE__, __LINE__);
    nmg_ck_hitmiss_list(&rd->miss_list, __FILE__, __LINE__);
    struct application *ap = rd->application;
    // Without an application resource, segments come from rt_uniresource. They must go back to the
    // place they came from, which is why the builder keeps the pointer.
    SegBuilder b{rd, (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource, nullptr, {}};
    try {
        return run_segs(rd, b);
    } catch (const RayAbandoned &) {
        b.abandon();
        free_lists(rd);
        return 0;
    }
}

void rt_nmg_print_hitmiss(const struct nmg_hitmiss *a_hit) {
    nmg_rt_print_hitmiss(a_hit);
}

void rt_nmg_print_hitlist(const struct zu_list *hd) {
    nmg_rt_print_hitlist(hd);
}

void rt_isect_ray_model(struct ray_data *rd, struct zu_list *vlfree) {
    nmg_isect_ray_model(rd, vlfree);
}

int rt_nmg_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    static const struct zn_tol kDefaultTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6,
                                              1 - 1e-6};
    // rd keeps this pointer for the whole shot, so the fallback is static and not built anew for
    // each ray.
    const struct zn_tol *tol = (ap && ap->a_rt_i) ? &ap->a_rt_i->rti_tol : &kDefaultTol;
    if (nmg_debug & NMG_DEBUG_NMGRT) {
        zu_log("rt_nmg_shot()\n\t");
        zu_log("%p TOL %e (sq=%e) perp=%e, para=%e\n", (const void *)tol, tol->dist, tol->dist_sq,
               tol->perp, tol->para);
    }
    const auto *nmg = static_cast<const nmg_specific *>(stp->st_specific);
    // Both guard words are checked before the model and manifold pointers between them are used.
    if (nmg->nmg_smagic != NMG_SPEC_START_MAGIC)
        zu_bomb("start of NMG st_specific structure corrupted\n");
    if (nmg->nmg_emagic != NMG_SPEC_END_MAGIC)
        zu_bomb("end of NMG st_specific structure corrupted\n");

    struct ray_data rd;
    memset(&rd, 0, sizeof(rd));
    for (int i = 0; i < 3; i++) {
        // Changes the caller's ray: a component this small becomes exactly zero and its inverse
        // infinity, so direction (0, 0.5, 0.25) gets the inverses infinity, 2 and 4.
        if (fabs(rp->r_dir[i]) < 1e-77) {
            rp->r_dir[i] = 0.0;
            rd.invdir[i] = INFINITY;
        } else {
            rd.invdir[i] = 1.0 / rp->r_dir[i];
        }
    }
    rd.magic = NMG_RAY_DATA_MAGIC;
    rd.model = nmg->nmg_model;
    rd.manifolds = nmg->manifolds;
    rd.ray = rp;
    rd.application = ap;
    rd.segments = seghead;
    rd.soltab = stp;
    rd.tol = tol;
    // One pointer per index of the model, all null at first, and at least one slot even if
    // maxindex is 0.
    const int64_t slots = rd.model->maxindex > 0 ? rd.model->maxindex : 1;
    rd.hitmiss = static_cast<struct nmg_hitmiss **>(
        zu_calloc((size_t)slots, sizeof(struct nmg_hitmiss *), "nmg geom hit list"));
    // Both lists have to be valid heads before the intersector runs, as the failure path below
    // empties them too.
    ZU_LIST_INIT(&rd.hit_list);
    ZU_LIST_INIT(&rd.miss_list);
    rd.classifying = 0;

    // The intersector stops on models it cannot classify a ray against (faces whose loops touch,
    // for one): such a ray is abandoned like one whose hits cannot be turned into segments.
    if (!isect_recovering(&rd)) {
        zu_log("rt_nmg_shot(%s): %s", solid_name(stp), kInternalError);
        // The intersector stopped halfway, so its own state for the ray is dropped first, then the
        // lists and the table; no segments have been built at this point.
        nmg_rt_abandon_ray(&rd);
        free_lists(&rd);
        zu_free(rd.hitmiss, "nmg geom hit list");
        return 0;
    }
    const int n = nmg_ray_segs(&rd, &rt_vlfree);
    // Frees only the table of pointers; the hit records themselves went back through the lists.
    zu_free(rd.hitmiss, "nmg geom hit list");
    return n;
}

}  // extern "C"
