// Parent-chain consistency checks: each level checks a parent and a child against each other and
// extends a text naming the path from the top of the check, which a fatal message carries.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_pr.h>
#include <zu/log.h>
#include <zu/str.h>

namespace {

// Room added at each level for its own line plus a fault message. A given path of 40 characters
// yields a buffer of 168 bytes, so the path itself always fits and the 128 extra bytes take what
// this level adds.
constexpr size_t kTextExtra = 128;
constexpr double kPlaneZero = 1e-77;

// Reads the first 32-bit word of a record, which is where its magic number sits. A null pointer
// gives 0, so the switches that use it send a null parent or child to their default case instead
// of reading through it.
inline uint32_t magic_at(const void *p) {
    return p ? *static_cast<const uint32_t *>(p) : 0;
}

// One level's text: the given path followed by this level's own line.
class PathText {
  public:
    // The format must take a string and then a pointer, in that order. A null path counts as an
    // empty one, so a check may be started at any level without a path from above.
    PathText(const char *given, const char *label, const char *line_fmt, const void *child)
        : label_(label), size_(strlen(given ? given : "") + kTextExtra) {
        buf_ = static_cast<char *>(zu_calloc(size_, 1, label_));
        snprintf(buf_, size_, line_fmt, given ? given : "", child);
    }
    ~PathText() { zu_free(buf_, label_); }
    // Copying is barred because the destructor frees the buffer; two objects holding the same
    // pointer would free it twice.
    PathText(const PathText &) = delete;
    PathText &operator=(const PathText &) = delete;

    const char *str() const { return buf_; }
    size_t size() const { return size_; }

    // Appends the fault message and ends the process with the whole path.
    [[noreturn]] void fail(const char *msg) {
        zu_strlcatm(buf_, msg, size_, label_);
        zu_bomb(buf_);
    }

  private:
    const char *label_;
    size_t size_;
    char *buf_;
};

// The numbered line a list walk hands down to the check of child n.
class ChildText {
  public:
    ChildText(const PathText &own, const char *label)
        : label_(label), size_(own.size() + kTextExtra) {
        buf_ = static_cast<char *>(zu_calloc(size_, 1, label_));
    }
    ~ChildText() { zu_free(buf_, label_); }
    ChildText(const ChildText &) = delete;
    ChildText &operator=(const ChildText &) = delete;

    // Overwrites the previous child's line, so the returned pointer holds its text until the next
    // call. That suffices here, because the check it is passed to copies it into a PathText of its
    // own before going deeper.
    const char *set(const char *fmt, const PathText &own, int n, const void *child) {
        snprintf(buf_, size_, fmt, own.str(), n, child);
        return buf_;
    }

  private:
    const char *label_;
    size_t size_;
    char *buf_;
};

// Next edgeuse in the ring, stepping over the list head, which is a bare link and not an edgeuse.
// With edges A, B, C, the successor of C is A. In a ring of one edge the result is eu itself,
// which nmg_ck_face_worthless_edges tests for. The cast relies on l being the first member of
// edgeuse.
const struct edgeuse *next_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.forw;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->forw;
    return reinterpret_cast<const struct edgeuse *>(p);
}
const struct edgeuse *prev_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return reinterpret_cast<const struct edgeuse *>(p);
}

// The vertex an edgeuse starts from. Its mate runs the other way, so vertex_of applied to the mate
// gives the vertex where the edgeuse ends.
inline const struct vertex *vertex_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}

// Walks the radial ring from eu's radial use, stepping from each use to its mate's radial use.
// Returns 1 on meeting eu's mate, 0 on coming back to eu, -1 on a null pointer.
int radial_trip(const struct edgeuse *eu) {
    const struct edgeuse *p = eu->radial_p;
    while (p) {
        // The mate is tested before eu and before the next step. If eu's radial use is its own
        // mate, the walk ends at once with 1; if it is eu itself, the walk ends at once with 0.
        if (p == eu->eumate_p) return 1;
        if (p == eu) return 0;
        if (!p->eumate_p) return -1;
        p = p->eumate_p->radial_p;
    }
    return -1;
}

}  // namespace

// Checks the faceuse's own links first, then its face, then its loopuses, so that a fault is
// reported at the highest level where it shows. The mate is tested for its links back to fu and to
// the shell, but its loops are not walked from here.
void nmg_ck_fu(const struct shell *s, const struct faceuse *fu, const char *str) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_SHELL(s);
    PathText t(str, "nmg_ck_fu error str", "%sFaceuse %p\n", fu);
    if (fu->s_p != s) t.fail("nmg_ck_fu() faceuse child denies shell parentage\n");
    // Both neighbours must point back at this link. Since the neighbour may be the list head of
    // the shell, the test uses plain links and does not treat it as a faceuse.
    if (!fu->l.forw || fu->l.forw->back != &fu->l)
        t.fail("nmg_ck_fu() Faceuse not lastward of next faceuse\n");
    if (!fu->l.back || fu->l.back->forw != &fu->l)
        t.fail("nmg_ck_fu() Faceuse not nextward from last faceuse\n");
    const struct faceuse *mate = fu->fumate_p;
    NMG_CK_FACEUSE(mate);
    if (mate->fumate_p != fu) t.fail("nmg_ck_fu() Faceuse not fumate of fumate\n");
    if (mate->s_p != s) t.fail("nmg_ck_fu() faceuse mates not in same shell\n");

    nmg_ck_f(fu, fu->f_p, t.str());

    ChildText child(t, "nmg_ck_fu error str");
    int n = 0;
    // The index n counts from 0 and appears in the path, so a fatal message tells which loopuse of
    // the faceuse was being checked.
    for (const struct zu_list *p = fu->lu_hd.forw; p && p != &fu->lu_hd; p = p->forw, n++) {
        const struct loopuse *lu = reinterpret_cast<const struct loopuse *>(p);
        NMG_CK_LOOPUSE(lu);
        nmg_ck_lu(&fu->l.magic, lu, child.set("%sloopuse #%d (%p)\n", t, n, lu));
    }
}

// Expects planar geometry: the plane is checked by its magic before anything else is built on it.
void nmg_ck_f(const struct faceuse *fu, const struct face *f, const char *str) {
    NMG_CK_FACE(f);
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    PathText t(str, "nmg_ck_f error str", "%sFace %p\n", f);
    // A face points to one of its two uses, so finding either fu or its mate there is correct.
    if (f->fu_p != fu && f->fu_p != fu->fumate_p)
        t.fail("nmg_ck_f() Cannot get from face to \"parent faceuse\"\n");
    nmg_ck_fg(f, f->g.plane_p, t.str());
}

void nmg_ck_fg(const struct face *f, const struct face_g_plane *fg, const char *str) {
    NMG_CK_FACE_G_PLANE(fg);
    PathText t(str, "nmg_ck_fg error str", "%sFace_g %p\n", f);
    const fastf_t *N = fg->N;
    // The equation is rejected when all four coefficients are below the limit in size, as in a
    // record that was zero-filled and had no plane put in it.
    if (fabs(N[0]) < kPlaneZero && fabs(N[1]) < kPlaneZero && fabs(N[2]) < kPlaneZero &&
        fabs(N[3]) < kPlaneZero) {
        char msg[256];
        snprintf(msg, sizeof msg, "nmg_ck_fg() bad NMG plane equation %fX + %fY + %fZ = %f\n", N[0],
                 N[1], N[2], N[3]);
        t.fail(msg);
    }
}

// The parent is handed over as a pointer to its magic word, because a loopuse may belong to a
// faceuse or to a shell. The identity test on that pointer comes first; its magic then decides
// which rule the mate has to meet.
void nmg_ck_lu(const uint32_t *parent, const struct loopuse *lu, const char *str) {
    NMG_CK_LOOPUSE(lu);
    PathText t(str, "nmg_ck_lu error str", "%sloopuse %p\n", lu);
    if (lu->up.magic_p != parent) t.fail("nmg_ck_lu() loopuse child denies parentage\n");
    const struct loopuse *mate = lu->lumate_p;
    NMG_CK_LOOPUSE(mate);
    // The kinds are compared before the switch so that the faceuse case can read the mate's parent
    // through up.fu_p.
    if (magic_at(lu->up.magic_p) != magic_at(mate->up.magic_p)) {
        t.fail("nmg_ck_lu() loopuse mate has different kind of parent\n");
    }
    switch (magic_at(parent)) {
        case NMG_FACEUSE_MAGIC:
            // The two uses of a loop lie on opposite sides of the same face. If lu hangs from
            // faceuse F, its mate must hang from F's fumate and not from F.
            if (mate->up.fu_p != reinterpret_cast<const struct faceuse *>(parent)->fumate_p) {
                t.fail("nmg_ck_lu() lumate part of different face\n");
            }
            break;
        case NMG_SHELL_MAGIC:
            if (mate->up.magic_p != parent) t.fail("nmg_ck_lu() Lumate not in same shell\n");
            break;
        default:
            t.fail("nmg_ck_lu() Bad loopuse parent type\n");
    }
    NMG_CK_LOOP(lu->l_p);
    nmg_ck_l(lu, lu->l_p, t.str());

    // The word behind the forward link tells what the loop holds: an edgeuse begins a ring, a
    // vertexuse is a lone vertex, and a list head means the link points back to the loopuse
    // itself.
    switch (magic_at(lu->down_hd.forw)) {
        case NMG_EDGEUSE_MAGIC: {
            ChildText child(t, "nmg_ck_lu error str");
            int n = 0;
            for (const struct zu_list *p = lu->down_hd.forw; p && p != &lu->down_hd;
                 p = p->forw, n++) {
                const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(p);
                NMG_CK_EDGEUSE(eu);
                nmg_ck_eu(&lu->l.magic, eu, child.set("%sedgeuse #%d (%p)\n", t, n, eu));
            }
            break;
        }
        case ZU_LIST_HEAD_MAGIC:
            break;  // an empty ring passes
        case NMG_VERTEXUSE_MAGIC: {
            const struct vertexuse *vu =
                reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
            NMG_CK_VERTEXUSE(vu);
            nmg_ck_vu(&lu->l.magic, vu, t.str());
            break;
        }
        default:
            t.fail("nmg_ck_lu() Bad loopuse down pointer\n");
    }
}

void nmg_ck_l(const struct loopuse *lu, const struct loop *l, const char *str) {
    NMG_CK_LOOP(l);
    NMG_CK_LOOPUSE(lu);
    PathText t(str, "nmg_ck_l error str", "%sloop %p\n", l);
    // The loop keeps a pointer to one of its two uses, so the mate is accepted as well as lu.
    if (l->lu_p != lu && l->lu_p != lu->lumate_p)
        t.fail("nmg_ck_l() Cannot get from loop to loopuse\n");
    if (l->lg_p) nmg_ck_lg(l, l->lg_p, t.str());
}

void nmg_ck_lg(const struct loop *l, const struct loop_a *lg, const char *str) {
    NMG_CK_LOOP_A(lg);
    NMG_CK_LOOP(l);
    PathText t(str, "nmg_ck_lg error str", "%sloop_a %p\n", lg);
}

// Serves edgeuses in loops and wire edgeuses directly in a shell. The shared tests come first,
// then those for the kind of parent, and last the edge and the vertexuse, which get this level's
// path.
void nmg_ck_eu(const uint32_t *parent, const struct edgeuse *eu, const char *str) {
    NMG_CK_EDGEUSE(eu);
    PathText t(str, "nmg_ck_eu error str", "%sedgeuse %p\n", eu);
    if (eu->up.magic_p != parent) t.fail("nmg_ck_eu() Edgeuse child denies parentage\n");
    const struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    if (magic_at(eu->up.magic_p) != magic_at(mate->up.magic_p)) {
        t.fail("nmg_ck_eu() eumate has different kind of parent\n");
    }
    switch (magic_at(parent)) {
        case NMG_SHELL_MAGIC:
            if (mate->up.magic_p != parent) t.fail("nmg_ck_eu() eumate in different shell\n");
            // A wire edge may come back to itself without meeting its mate.
            if (radial_trip(eu) < 0)
                t.fail("nmg_ck_eu() Radial trip from eu ended in null pointer\n");
            break;
        case NMG_LOOPUSE_MAGIC: {
            // Mates run along opposite uses of one loop, so the mate's parent has to be the lumate
            // of this edgeuse's loopuse.
            if (mate->up.lu_p != reinterpret_cast<const struct loopuse *>(parent)->lumate_p) {
                t.fail("nmg_ck_eu() eumate not in same loop\n");
            }
            const int trip = radial_trip(eu);
            if (trip < 0) t.fail("nmg_ck_eu() radial path leads to null ptr\n");
            if (trip == 0) t.fail("nmg_ck_eu() Never saw eumate\n");
            // These two end with their own message only, without the path.
            if (vertex_of(next_eu(eu)) != vertex_of(mate))
                zu_bomb("nmg_ck_eu: next and mate don't share vertex\n");
            // Neighbouring edges must join up. For eu running from A to B, the mate starts at B,
            // so the next edgeuse must start at B too; the previous edgeuse must end at A, which
            // is where its mate starts.
            if (vertex_of(prev_eu(eu)->eumate_p) != vertex_of(eu)) {
                zu_bomb("nmg_ck_eu: edge and last-mate don't share vertex\n");
            }
            break;
        }
        default:
            t.fail("nmg_ck_eu() Bad edgeuse parent\n");
    }
    NMG_CK_EDGE(eu->e_p);
    nmg_ck_e(eu, eu->e_p, t.str());
    NMG_CK_VERTEXUSE(eu->vu_p);
    nmg_ck_vu(&eu->l.magic, eu->vu_p, t.str());
}

void nmg_ck_e(const struct edgeuse *eu, const struct edge *e, const char *str) {
    // The path line uses the address of e alone, so it can be built before e is checked.
    PathText t(str, "nmg_ck_e error str", "%sedge %p\n", e);
    NMG_CK_EDGE(e);
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(e->eu_p);
    NMG_CK_EDGEUSE(e->eu_p->eumate_p);
    const struct edgeuse *cur = e->eu_p;
    // Looks for eu around the edge, starting from the use the edge names. Each step goes to the
    // radial use and then to its mate; testing both cur and its mate covers the two uses of a pair
    // in one step.
    while (cur != eu && cur->eumate_p != eu) {
        cur = cur->radial_p->eumate_p;
        // Back at the start means a full turn without finding eu. The loop can end this way or on
        // a match, so the test below repeats the condition to tell them apart.
        if (cur == e->eu_p) break;
    }
    if (cur != eu && cur->eumate_p != eu) t.fail("nmg_ck_e() Edge denies edgeuse parentage\n");
}

// Reads vu without checking its magic; nmg_ck_lu and nmg_ck_eu both do that before they call.
void nmg_ck_vu(const uint32_t *parent, const struct vertexuse *vu, const char *str) {
    PathText t(str, "nmg_ck_vu error str", "%svertexuse %p\n", vu);
    if (vu->up.magic_p != parent) t.fail("nmg_ck_vu() Vertexuse denies parentage\n");
}

// Checks the edge rings of a loopuse and of its mate by links and parents. A lost parent is fatal,
// while a broken neighbour link is logged and the loopuse printed, after which the walk goes on.
// The name is used in the log lines to say which loop is meant.
void nmg_ck_lueu(const struct loopuse *lu, const char *name) {
    NMG_CK_LOOPUSE(lu);
    // This has to come before the ring tests: in a vertex loop the forward link names a vertexuse,
    // and there is no ring of edgeuses to follow.
    if (magic_at(lu->down_hd.forw) == NMG_VERTEXUSE_MAGIC)
        zu_bomb("NMG nmg_ck_lueu.  I got a vertex loop!\n");
    if (lu->down_hd.forw->back != &lu->down_hd) {
        zu_bomb("nmg_ck_lueu first element in list doesn't point back to head\n");
    }
    for (const struct zu_list *p = lu->down_hd.forw; p && p != &lu->down_hd; p = p->forw) {
        const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(p);
        NMG_CK_EDGEUSE(eu);
        if (eu->up.lu_p != lu) {
            zu_log("nmg_cl_lueu() edgeuse of %s (going next) has lost proper parent\n", name);
            zu_bomb("nmg_ck_lueu\n");
        }
        if (eu->l.forw->back != &eu->l) {
            zu_log("nmg_cl_lueu() %s next edge (%8p) doesn't point back to me (%8p)!\n", name,
                   (const void *)eu->l.forw, (const void *)eu);
            nmg_pr_lu(lu, nullptr);
        }
        if (eu->l.back->forw != &eu->l) {
            zu_log("nmg_cl_lueu() %s last edge (%p) doesn't point forward to me (%p)!\n", name,
                   (const void *)eu->l.back, (const void *)eu);
            nmg_pr_lu(lu, nullptr);
        }
    }

    const struct loopuse *m = lu->lumate_p;
    NMG_CK_LOOPUSE(m);
    if (m->down_hd.forw->back != &m->down_hd) {
        zu_bomb("nmg_ck_lueu first element in lumate list doesn't point back to head\n");
    }
    for (const struct zu_list *p = m->down_hd.forw; p && p != &m->down_hd; p = p->forw) {
        const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(p);
        NMG_CK_EDGEUSE(eu);
        if (eu->up.lu_p != m) {
            zu_log("nmg_cl_lueu() edgeuse of %s (lumate going next) has lost proper parent\n",
                   name);
            zu_bomb("nmg_ck_lueu\n");
        }
        if (eu->l.forw->back != &eu->l) {
            zu_log("nmg_cl_lueu() %s next edge (%8p) doesn't point back to me (%8p)!\n", name,
                   (const void *)eu->l.forw, (const void *)eu);
            nmg_pr_lu(m, nullptr);
        }
        if (eu->l.back->forw != &eu->l) {
            zu_log("nmg_cl_lueu() %s (lumate) back edge (%8p) doesn't point forward to me (%8p)!\n",
                   name, (const void *)eu->l.back, (const void *)eu);
            nmg_pr_lu(m, nullptr);
        }
    }
}

// Looks for edges that start and end at the same vertex in the loops of one faceuse. A finding
// ends in zu_bomb, so a normal return carries 0 and means none was met.
int nmg_ck_face_worthless_edges(const struct faceuse *fu) {
    for (const struct zu_list *p = fu->lu_hd.forw; p && p != &fu->lu_hd; p = p->forw) {
        const struct loopuse *lu = reinterpret_cast<const struct loopuse *>(p);
        NMG_CK_LOOPUSE(lu);
        if (magic_at(lu->down_hd.forw) != NMG_EDGEUSE_MAGIC) continue;  // vertex loop or empty ring
        for (const struct zu_list *q = lu->down_hd.forw; q && q != &lu->down_hd; q = q->forw) {
            const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(q);
            // The successor wraps past the list head, so the closing edge is compared with the
            // first one. In a triangle A, B, C the last comparison is C against A.
            const struct edgeuse *neu = next_eu(eu);
            if (neu == eu) zu_bomb("nmg_ck_face_worthless_edges() lu has only one edge?\n");
            // Sharing a vertexuse implies sharing its vertex, so this narrower case is tested
            // first and gets its own message.
            if (eu->vu_p == neu->vu_p)
                zu_bomb("nmg_ck_face_worthless_edges() edge runs between two copies of vu??\n");
            // An edge ends where the next one starts. If eu and neu both start at A, then eu runs
            // from A to A.
            if (eu->vu_p->v_p == neu->vu_p->v_p) {
                zu_log("eu=%p, neu=%p, v=%p\n", (const void *)eu, (const void *)neu,
                       (const void *)eu->vu_p->v_p);
                zu_log("eu=%p, neu=%p, v=%p\n", (const void *)eu->eumate_p,
                       (const void *)neu->eumate_p, (const void *)eu->eumate_p->vu_p->v_p);
                zu_bomb("nmg_ck_face_worthless_edges() edge runs from&to same vertex\n");
            }
        }
    }
    return 0;
}
