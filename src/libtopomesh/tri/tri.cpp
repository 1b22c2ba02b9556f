// Faceuse triangulation driver: cleans each face's loops, removes degenerate ones and hands the
// face to the polygon-triangulator method, falling back to the planar method; shell and model
// walks, the vertex dump and the per-loop debug plots.

#include <fcntl.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tri.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/plot3.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "plot/plot_util.h"
#include "tri/tri_private.h"

namespace {

bool tri_debug() {
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

// Tells an edge loop from a loop of a single vertex by the magic of the first child. The child
// list has to be checked this way before it is walked as edgeuses, since either kind can hang from
// down_hd.
uint32_t lu_child_magic(const struct loopuse *lu) {
    return NMG_LU_CHILD_MAGIC(lu);
}

// Walks the child list as edgeuses without looking at its kind, so the caller must already know
// that lu is an edge loop.
int count_eu(const struct loopuse *lu) {
    int n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd)
    n++;
    return n;
}

// The faceuse normal: the face plane's normal, reversed for a non-OT_SAME use and once more for a
// flipped face.
void faceuse_normal(const struct faceuse *fu, vect_t n) {
    // The plane's own normal is copied first and stays as it was. Two reversals cancel: an
    // OT_OPPOSITE use of a flipped face ends up with the stored normal again.
    VMOVE(n, fu->f_p->g.plane_p->N);
    if (fu->orientation != OT_SAME) VREVERSE(n, n);
    if (fu->f_p->flip) VREVERSE(n, n);
}

// A loop that the triangulation must change: a hole, or an outer loop that is not a triangle.
int count_problem_loops(const struct faceuse *fu) {
    int problems = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        // A loop of a single vertex is not counted, so a face holding nothing but such loops and
        // outer triangles gives 0.
        if (lu_child_magic(lu) != NMG_EDGEUSE_MAGIC) continue;
        if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE)
            zu_bomb("nmg_triangulate_fu(): loopuse orientation must be OT_SAME or OT_OPPOSITE\n");
        // An outer square with a triangular hole counts 2: the square for its four edgeuses, the
        // hole for its orientation although it has three.
        if (lu->orientation == OT_OPPOSITE || count_eu(lu) != 3) problems++;
    }
    return problems;
}

// One clean-up pass: the call on each loopuse, then on whatever its forward link points at.
template <typename Step>
void loopuse_pass(struct faceuse *fu, Step step) {
    // The forward link is read only after the step has run, so the loopuse must still be linked
    // when the step returns. Loops that a step inserts behind the current one get their own turn
    // in the same pass.
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    while ((struct zu_list *)lu != &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        step(lu);
        lu = (struct loopuse *)lu->l.forw;
    }
}

// An edge loop of three to eight edgeuses whose vertices are all different. It has no jaunt to
// remove and does not touch itself, so the first two clean-up passes leave it as it is.
bool small_simple_loop(const struct loopuse *lu) {
    if (lu_child_magic(lu) != NMG_EDGEUSE_MAGIC) return false;
    const struct vertex *v[8];
    int n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        // The test comes before the store, so a ninth edgeuse gives up the shortcut instead of
        // writing past v[7].
        if (n == 8) return false;
        v[n++] = eu->vu_p->v_p;
    }
    if (n < 3) return false;
    // At most 28 comparisons for eight uses. Vertex pointers are compared, not positions, so two
    // separate vertices at one point still count as different.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (v[i] == v[j]) return false;
    return true;
}

int loopuse_count(const struct faceuse *fu) {
    return zu_list_len(&fu->lu_hd);
}

}  // namespace

namespace {

// Logs every use of the loop beside the use at which its first repeated vertex shows up, then
// ends the process.
[[noreturn]] void report_duplicate(const struct loopuse *lu, const struct vertex_g **book,
                                   size_t used) {
    // Finds the second use of the first repeated geometry. The book was filled in the order of
    // this same list, so index i keeps step with eu: for uses a b c b it stops at the fourth, and
    // that use is logged beside each of the four.
    const struct edgeuse *dup = nullptr;
    const struct vertex_g *dup_vg = nullptr;
    std::unordered_set<const struct vertex_g *> seen;
    size_t i = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (i < used && !seen.insert(book[i]).second) {
            dup = eu;
            dup_vg = book[i];
            break;
        }
        i++;
    }
    int k = 1;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        zu_log("%d -- vu_p = %p vg_p = %p dup_vu_p = %p dup_vg_p = %p\n", k++, (void *)eu->vu_p,
               (void *)eu->vu_p->v_p->vg_p, dup ? (void *)dup->vu_p : nullptr, (void *)dup_vg);
    }
    zu_bomb("nmg_triangulate_rm_degen_loopuse(): found duplicate vertex\n");
}

}  // namespace

// Returns 1 when killing a loop has left the faceuse without any, otherwise 0. The count is taken
// only after a kill, so a faceuse that starts out empty also gives 0. A loop with a repeated
// vertex is not repaired here: it ends the process.
int nmg_triangulate_rm_degen_loopuse(struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    NMG_CK_FACEUSE(fu);

    // The first 40 entries are kept in place; a longer loop moves the array to the heap, grown
    // by ten past the count that did not fit.
    constexpr size_t kBookInline = 40;
    const struct vertex_g *book_inline[kBookInline] = {};
    size_t book_cap = kBookInline;
    const struct vertex_g **book = book_inline;
    int ret = 0;
    // Declared outside the walk so that its storage is reused from one long loop to the next.
    std::vector<const struct vertex_g *> sorted;

    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    while ((struct zu_list *)lu != &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        const uint32_t child = lu_child_magic(lu);
        bool killed = false;
        if (child == NMG_VERTEXUSE_MAGIC) {
            // The mate must hold a single vertex too, because its child is passed to nmg_kvu as a
            // vertexuse just below.
            if (lu_child_magic(lu->lumate_p) != NMG_VERTEXUSE_MAGIC) {
                zu_log(
                    "nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- unknown loopuse "
                    "content\n",
                    (unsigned long)(uintptr_t)fu);
                zu_bomb("nmg_triangulate_rm_degen_loopuse(): unknown loopuse content\n");
            }
            // Both vertexuses are reached through lu and its lumate_p, so they go before lu
            // itself. From nmg_klu on, lu serves only as an address for the log.
            nmg_kvu((struct vertexuse *)lu->down_hd.forw);
            nmg_kvu((struct vertexuse *)lu->lumate_p->down_hd.forw);
            nmg_klu(lu);
            if (tri_debug())
                zu_log(
                    "nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- killed single vertex "
                    "loopuse 0x%lx\n",
                    (unsigned long)(uintptr_t)fu, (unsigned long)(uintptr_t)lu);
            killed = true;
        } else if (child == NMG_EDGEUSE_MAGIC) {
            const int n = count_eu(lu);
            // One or two edges enclose no area, so there is nothing in such a loop to triangulate.
            if (n < 3) {
                nmg_klu(lu);
                if (tri_debug())
                    zu_log(
                        "nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- killed loopuse "
                        "0x%lx with %d vertices\n",
                        (unsigned long)(uintptr_t)fu, (unsigned long)(uintptr_t)lu, n);
                killed = true;
            } else {
                if ((size_t)n > book_cap) {
                    // A loop of 41 uses moves the book to a heap array of 51 entries; a later one
                    // of 60 grows it to 70.
                    book_cap = (size_t)n + 10;
                    // The in-place array cannot be handed to zu_realloc, so the first growth
                    // allocates afresh. Nothing needs copying, because the book is filled anew for
                    // each loop.
                    if (book == book_inline)
                        book = (const struct vertex_g **)zu_calloc(book_cap, sizeof(*book),
                                                                   "book_keeping_array");
                    else
                        book = (const struct vertex_g **)zu_realloc(book, book_cap * sizeof(*book),
                                                                    "book_keeping_array realloc");
                }
                size_t used = 0;
                const struct edgeuse *eu;
                // Geometry pointers are recorded rather than vertices, so two vertices that share
                // one vertex_g, or that both have none, count as a repeat.
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd)
                book[used++] = eu->vu_p->v_p->vg_p;
                // A repeat is found on a sorted copy, so that long loops cost n log n; short
                // ones are compared pair by pair.
                bool repeat = false;
                if (used <= 16) {
                    for (size_t i = 0; i < used && !repeat; i++)
                        for (size_t j = i + 1; j < used && !repeat; j++)
                            repeat = book[i] == book[j];
                } else {
                    // The copy is what gets sorted; the book must stay in walk order because
                    // report_duplicate matches it to the edgeuses by index.
                    sorted.assign(book, book + used);
                    std::sort(sorted.begin(), sorted.end());
                    repeat = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
                }
                if (repeat) report_duplicate(lu, book, used);
            }
        } else {
            zu_log(
                "nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- unknown loopuse "
                "content\n",
                (unsigned long)(uintptr_t)fu);
            zu_bomb("nmg_triangulate_rm_degen_loopuse(): unknown loopuse content\n");
        }

        if (!killed) {
            lu = (struct loopuse *)lu->l.forw;
            continue;
        }
        // Loops of either kind are counted, including ones this walk has not reached yet.
        const int left = loopuse_count(fu);
        if (tri_debug())
            zu_log(
                "nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- %d loopuse remain in "
                "faceuse after killing loopuse 0x%lx\n",
                (unsigned long)(uintptr_t)fu, left, (unsigned long)(uintptr_t)lu);
        if (left == 0) {
            if (tri_debug())
                zu_log(
                    "nmg_triangulate_rm_degen_loopuse(): faceuse 0x%lx -- contains no "
                    "loopuse\n",
                    (unsigned long)(uintptr_t)fu);
            ret = 1;
            break;
        }
        // The killed loopuse has no link left to follow, so the walk starts again at the head.
        // Loops already accepted are simply checked once more, and as each restart follows a kill,
        // the walk comes to an end.
        lu = (struct loopuse *)fu->lu_hd.forw;
    }

    // Only a book that has outgrown the in-place array is on the heap.
    if (book != book_inline) zu_free(book, "book_keeping_array");
    return ret;
}

// Returns 1 when the clean-up has removed the last loop, which nmg_triangulate_shell answers by
// killing the face. It returns 0 when there was nothing to do or nmg_tri_fu_zg succeeded, and
// otherwise the result of the planar method.
int nmg_triangulate_fu(struct faceuse *fu, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_PLANE(fu->f_p->g.plane_p);

    vect_t N;
    faceuse_normal(fu, N);
    if (tri_debug()) {
        zu_log("---------------- Triangulate face fu_p = 0x%lx fu Normal = %g %g %g\n",
               (unsigned long)(uintptr_t)fu, N[0], N[1], N[2]);
        nmg_tri_plot_fu_loops("nmg_triangulate_fu_unprocessed_faceuse", fu);
    }

    // Nothing has been changed up to here, so a face that is already a set of outer triangles
    // keeps its loops exactly as they are.
    if (count_problem_loops(fu) == 0) return 0;

    // Clean-up passes: jaunts that touch the loop, loops touching themselves, then orientations
    // Without debug output to write, loops that these passes cannot change are passed over.
    const bool quiet = nmg_debug == 0;
    // Any debug bit clears quiet, not just the triangulation one, and then each loop goes through
    // the call.
    loopuse_pass(fu, [tol, quiet](struct loopuse *lu) {
        if (!quiet || !small_simple_loop(lu)) nmg_loop_split_at_touching_jaunt(lu, tol);
    });
    // The test is made again instead of being remembered, since the first pass may have split
    // loops or added new ones.
    loopuse_pass(fu, [tol, quiet](struct loopuse *lu) {
        if (!quiet || !small_simple_loop(lu)) nmg_split_touchingloops(lu, tol);
    });
    // No shortcut here: small_simple_loop looks at the vertices and says nothing about the
    // orientation.
    loopuse_pass(fu, [](struct loopuse *lu) { nmg_lu_reorient(lu); });

    // Runs after the splits so that any loop of one or two uses they leave is gone before a
    // triangulator sees the face.
    if (nmg_triangulate_rm_degen_loopuse(fu, tol) == 1) return 1;

    if (tri_debug()) {
        nmg_tri_plot_fu_loops("nmg_triangulate_fu_after_cleanup_after_degen_loopuse_killed", fu);
        zu_log("nmg_triangulate_fu(): proceeding to triangulate face %g %g %g\n", N[0], N[1], N[2]);
    }

    // Only a result of 0 ends the work here; any other value sends the face to the planar method,
    // with the normal computed before the clean-up.
    if (nmg_tri_fu_zg(fu, tol) == 0) return 0;

    return nmg_tri_planar_fu(fu, N, vlfree, tol);
}

void nmg_triangulate_shell(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    NMG_CK_SHELL(s);
    if (tri_debug()) zu_log("nmg_triangulate_shell(): Triangulating NMG shell.\n");

    // Both calls work on the shell's edges, so they come before the walk that cuts its faces into
    // triangles.
    nmg_edge_g_fuse(&s->l.magic, vlfree, tol);
    nmg_unbreak_region_edges(&s->l.magic, vlfree);

    struct faceuse *fu = (struct faceuse *)s->fu_hd.forw;
    while ((struct zu_list *)fu != &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME && fu->orientation != OT_OPPOSITE)
            zu_bomb("nmg_triangulate_shell(): Invalid faceuse orientation. (1)\n");
        // The successor is fetched now because fu may be killed below, after which its links
        // cannot be read.
        struct faceuse *next = (struct faceuse *)fu->l.forw;
        // An OT_OPPOSITE use is passed over; its face is handled through the OT_SAME mate.
        if (fu->orientation == OT_OPPOSITE) {
            fu = next;
            continue;
        }
        // The mate dies together with fu, so next must not rest on it. With the list A, A', B, B',
        // the walk at A first picks A' and then moves on to B.
        if (next == fu->fumate_p) next = (struct faceuse *)next->l.forw;
        if (fu->fumate_p->orientation != OT_OPPOSITE)
            zu_bomb("nmg_triangulate_shell(): Invalid faceuse orientation. (2)\n");

        if (nmg_triangulate_fu(fu, vlfree, tol) == 1) {
            // The faceuse was left without loops: kill the pair. When that empties the shell the
            // empty shell is handed back rather than ending the process.
            if (nmg_kfu(fu)) {
                // Returning here also leaves out nmg_vsshell, which is run only on a shell whose
                // walk reached its end.
                zu_log("nmg_triangulate_shell(): Shell contains no faceuse.\n");
                return;
            }
        }
        fu = next;
    }

    nmg_vsshell(s, s->r_p);
    if (tri_debug()) zu_log("nmg_triangulate_shell(): Triangulating NMG shell completed.\n");
}

void nmg_triangulate_model(struct model *m, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    NMG_CK_MODEL(m);
    if (tri_debug()) zu_log("nmg_triangulate_model(): Triangulating NMG model.\n");

    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd)
        nmg_triangulate_shell(s, vlfree, tol);
    }
    if (tri_debug()) zu_log("nmg_triangulate_model(): Triangulating NMG model completed.\n");
}

// Writes one line per edgeuse: the numbers of region, shell, faceuse, loopuse and edgeuse, then
// the position of its vertex. Each number starts at 1 within its parent, so "1 1 2 1 3 0 0 5" is
// the third edgeuse of the first loop of the second faceuse, at (0, 0, 5). Both uses of a face are
// walked, so its vertices appear under each of them.
int nmg_dump_model(struct model *m) {
    NMG_CK_MODEL(m);
    // Appended to, never through a symbolic link.
    const int fd =
        open("nmg_vertex_dump.txt", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *fp = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (!fp) {
        // When fdopen fails it has not taken over the descriptor, which is still open and must be
        // closed here.
        if (fd >= 0) close(fd);
        zu_bomb("nmg_vertex_dump, open failed\n");
    }

    size_t r_cnt = 0;
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        r_cnt++;
        size_t s_cnt = 0;
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            s_cnt++;
            size_t fu_cnt = 0;
            const struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                fu_cnt++;
                size_t lu_cnt = 0;
                const struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                    // Counted before the kind is tested, so a vertex loop uses up a number and the
                    // loops after it keep their place in the list.
                    lu_cnt++;
                    // A vertex loop has no edgeuses to write; it is passed over rather than
                    // ending the process.
                    if (lu_child_magic(lu) != NMG_EDGEUSE_MAGIC) continue;
                    size_t eu_cnt = 0;
                    const struct edgeuse *eu;
                    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                        NMG_CK_EDGEUSE(eu);
                        eu_cnt++;
                        const struct vertex_g *vg = eu->vu_p->v_p->vg_p;
                        // A vertex without geometry has no position to write. Its number is used
                        // up all the same, which leaves a gap in the edgeuse column.
                        if (!vg) continue;
                        fprintf(fp, "%zu %zu %zu %zu %zu %g %g %g\n", r_cnt, s_cnt, fu_cnt, lu_cnt,
                                eu_cnt, vg->coord[0], vg->coord[1], vg->coord[2]);
                    }
                }
            }
        }
    }
    // Closes the descriptor as well. The result is 0, or EOF when the buffered lines could not be
    // written out.
    return fclose(fp);
}

void nmg_tri_plot_fu_loops(const char *prefix, const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (lu_child_magic(lu) != NMG_EDGEUSE_MAGIC) continue;
        // The two addresses keep the plots of different loops apart within one run.
        char name[512];
        snprintf(name, sizeof name, "%s_faceuse_%p_loopuse_%p.pl", prefix, (const void *)fu,
                 (const void *)lu);
        FILE *fp = nmgplot::open_plot_file(name);
        if (!fp) continue;

        const int n = count_eu(lu);
        int k = 0;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            k++;
            const struct edgeuse *nx = nmgplot::next_eu(eu, &lu->down_hd);
            const bool real = eu->e_p && eu->e_p->is_real;
            // The first edge is pink or red and the last cyan or blue, so the start and the
            // direction of the loop can be seen. In each pair the first colour marks an edge with
            // is_real set.
            if (k == 1) {
                if (real)
                    plot3_pl_color(fp, 255, 105, 180);
                else
                    plot3_pl_color(fp, 255, 0, 0);
            } else if (k == n) {
                if (real)
                    plot3_pl_color(fp, 0, 255, 255);
                else
                    plot3_pl_color(fp, 0, 0, 255);
            } else {
                // The brightness steps with the position and stays within 100 to 254: k = 2 gives
                // 160, k = 5 gives 250, and k = 6 wraps round to 125.
                const int e = (30 * k) % 155 + 100;
                if (real)
                    plot3_pl_color(fp, e, e, 0);
                else
                    plot3_pl_color(fp, 0, e, 0);
            }
            const struct vertex_g *a = eu->vu_p->v_p->vg_p;
            const struct vertex_g *b = nx->vu_p->v_p->vg_p;
            // An edge with an end that has no geometry is left out of the plot but still counts in
            // k, so the colours of the others do not shift.
            if (a && b) plot3_pdv_3line(fp, a->coord, b->coord);
        }
        fclose(fp);
    }
}
