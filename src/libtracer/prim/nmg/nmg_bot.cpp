// NMG shells and models as triangle meshes. An already triangulated model is converted in one
// pass through a vertex hash map without being touched; anything else is triangulated in place
// first and converted shell by shell.

#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_tri.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <unordered_map>
#include <vector>

#include "nmg_walk_private.h"

namespace {

using nmgwalk::count_edgeuses;
using nmgwalk::cuttable_face;
using nmgwalk::triangulate_recovering;
using nmgwalk::first_child_is_edgeuse;
using nmgwalk::first_of;
using nmgwalk::same_use;

// Counts the loops that become triangles; a loop that is a single vertex does not. The writers
// below skip the same loops, and the two tests must agree, because this count sizes the face
// array.
size_t edge_loops(const faceuse *fu) {
    size_t n = 0;
    const loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd)
        if (first_child_is_edgeuse(lu)) n++;
    return n;
}

// A count of zero leaves its array pointer null, since the record itself starts out zeroed.
rt_bot_internal *new_bot(size_t nverts, size_t nfaces, const char *vlabel, const char *flabel) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->bot_flags = 0;
    bot->num_vertices = nverts;
    bot->num_faces = nfaces;
    if (nverts)
        bot->vertices = static_cast<fastf_t *>(zu_calloc(nverts * 3, sizeof(fastf_t), vlabel));
    if (nfaces) bot->faces = static_cast<int *>(zu_calloc(nfaces * 3, sizeof(int), flabel));
    return bot;
}

// The record comes from new_bot as a block of its own, so it is freed after its contents.
void free_bot(rt_bot_internal *bot) {
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// One shell's vertex and face tables written into bot at the running offsets.
bool append_shell(rt_bot_internal *bot, const zu_ptbl &verts, const zu_ptbl &faces,
                  size_t &voff, size_t &foff) {
    // Numbers are local to the shell and voff is added when a corner is written: with voff = 8,
    // the shell's vertex 2 is stored as 10.
    std::unordered_map<const vertex *, size_t> index;
    index.reserve((size_t)verts.count);
    for (int64_t k = 0; k < verts.count; k++) {
        auto *v = static_cast<const vertex *>(ZU_PTBL_GET(&verts, k));
        NMG_CK_VERTEX(v);
        // A vertex without geometry (a model left half-built) makes no mesh; it is not fatal.
        if (!v->vg_p) {
            zu_log("nmg_bot(): vertex without geometry\n");
            return false;
        }
        NMG_CK_VERTEX_G(v->vg_p);
        VMOVE(&bot->vertices[3 * (voff + (size_t)k)], v->vg_p->coord);
        index.emplace(v, (size_t)k);
    }
    size_t written = 0;
    for (int64_t i = 0; i < faces.count; i++) {
        auto *f = static_cast<face *>(ZU_PTBL_GET(&faces, i));
        NMG_CK_FACE(f);
        faceuse *fu = same_use(f);
        if (!fu) {
            zu_log("nmg_bot(): Face has no OT_SAME use!\n");
            return false;
        }
        const loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (!first_child_is_edgeuse(lu)) continue;
            // Three corners fit into a face entry; a longer loop would write past it, so the shell
            // is refused.
            if (count_edgeuses(lu) > 3) {
                zu_log("nmg_bot(): Face has not been triangulated!\n");
                return false;
            }
            int *tri = &bot->faces[3 * (foff + written)];
            int k = 0;
            const edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                auto it = index.find(eu->vu_p->v_p);
                if (it == index.end()) return false;
                // The cast cannot overflow, because the callers refuse more than INT_MAX vertices
                // in all.
                tri[k++] = (int)(it->second + voff);
            }
            // A loop of fewer than three edges repeats its last corner.
            for (; k < 3; k++) tri[k] = tri[k - 1];
            written++;
        }
    }
    // The offsets move on only after the whole shell is written. After a failure the mesh is half
    // filled and the caller must throw it away.
    voff += (size_t)verts.count;
    foff += written;
    return true;
}

// A face without an OT_SAME use counts as nothing here; append_shell then refuses it.
size_t count_triangles(const zu_ptbl &faces) {
    size_t n = 0;
    for (int64_t i = 0; i < faces.count; i++) {
        faceuse *fu = same_use(static_cast<face *>(ZU_PTBL_GET(&faces, i)));
        if (fu) n += edge_loops(fu);
    }
    return n;
}

// Calls fn for the OT_SAME use of each face in the model. The walk cannot be stopped, so the
// callers keep a flag and return early, and fn must not remove faces, because the list is followed
// from the use it was given.
template <class F>
void for_each_same_fu(const model *m, F &&fn) {
    const nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        const shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                if (fu->orientation == OT_SAME) fn(fu);
            }
        }
    }
}

// True only if each face is one loop of exactly three edges. A model without faces passes as well,
// and all_triangles_bot then gives an empty mesh.
bool all_triangles(const model *m) {
    bool ok = true;
    for_each_same_fu(m, [&](faceuse *fu) {
        if (!ok) return;
        const loopuse *lu = first_of<loopuse>(&fu->lu_hd);
        // With no loop the first link is the list head itself; with more than one, the first
        // loop's successor is not the head.
        if ((void *)lu == (void *)&fu->lu_hd || lu->l.forw != &fu->lu_hd) {
            ok = false;
            return;
        }
        if (!first_child_is_edgeuse(lu) || count_edgeuses(lu) != 3) ok = false;
    });
    return ok;
}

// Open-addressing map from vertex identity to table index, MurmurHash3's 64-bit finaliser.
class VertexMap {
  public:
    explicit VertexMap(size_t n) {
        // At least half the slots stay free from n = 4 on, and at least one below that. The size
        // is rounded up to a power of two: n = 5 wants 10 and gets 16.
        size_t want = n < 4 ? 4 : 2 * n;
        cap_ = 1;
        while (cap_ < want) cap_ <<= 1;
        keys_ = static_cast<uintptr_t *>(zu_calloc(cap_, sizeof(uintptr_t), "bot fast map keys"));
        vals_ = static_cast<size_t *>(zu_calloc(cap_, sizeof(size_t), "bot fast map values"));
    }
    ~VertexMap() {
        zu_free(keys_, "bot fast map keys");
        zu_free(vals_, "bot fast map values");
    }
    bool put(const void *key, size_t val) {
        const auto k = reinterpret_cast<uintptr_t>(key);
        // Zero marks a free slot, so a null key cannot be stored.
        if (!k) return false;
        // A taken slot sends the search to the next one, and the mask wraps it round: with 16
        // slots, 15 is followed by 0. A key that is already there gets the new value.
        for (size_t i = slot(k), n = 0; n < cap_; i = (i + 1) & (cap_ - 1), n++) {
            if (keys_[i] == 0 || keys_[i] == k) {
                keys_[i] = k;
                vals_[i] = val;
                return true;
            }
        }
        return false;
    }
    bool get(const void *key, size_t *val) const {
        const auto k = reinterpret_cast<uintptr_t>(key);
        for (size_t i = slot(k), n = 0; n < cap_; i = (i + 1) & (cap_ - 1), n++) {
            // Keys are never removed, so a free slot proves that the key is absent.
            if (keys_[i] == 0) return false;
            if (keys_[i] == k) {
                *val = vals_[i];
                return true;
            }
        }
        return false;
    }

  private:
    // Vertex addresses differ little in their low bits because of alignment, so the bits are mixed
    // before the mask picks the slot. The mask works only because cap_ is a power of two.
    size_t slot(uintptr_t k) const {
        uint64_t h = (uint64_t)k;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return (size_t)h & (cap_ - 1);
    }
    size_t cap_;
    uintptr_t *keys_;
    size_t *vals_;
};

// Reads the model without changing it, in two walks: one counts the triangles to size the mesh,
// the other fills them in. A null result means too many vertices or a failed lookup.
rt_bot_internal *all_triangles_bot(model *m, zu_list *vlfree) {
    zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &m->magic, vlfree);
    size_t ntri = 0;
    for_each_same_fu(m, [&](faceuse *fu) { ntri += edge_loops(fu); });
    // Without triangles the vertices are dropped too, so the mesh is entirely empty.
    const size_t nv = ntri ? (size_t)verts.count : 0;
    // Face entries are int, so a larger vertex number could not be stored.
    if (nv > (size_t)INT_MAX) {
        zu_ptbl_free(&verts);
        return nullptr;
    }
    rt_bot_internal *bot = new_bot(nv, ntri, "bot fast vertices", "bot fast faces");
    if (!ntri) {
        zu_ptbl_free(&verts);
        return bot;
    }
    VertexMap map((size_t)verts.count);
    for (int64_t k = 0; k < verts.count; k++) {
        auto *v = static_cast<const vertex *>(ZU_PTBL_GET(&verts, k));
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        VMOVE(&bot->vertices[3 * k], v->vg_p->coord);
        if (!map.put(v, (size_t)k)) {
            zu_log("nmg_mdl_to_bot fast path: hash init failed\n");
            zu_ptbl_free(&verts);
            free_bot(bot);
            return nullptr;
        }
    }
    size_t next = 0;
    bool failed = false;
    for_each_same_fu(m, [&](faceuse *fu) {
        if (failed) return;
        const loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (!first_child_is_edgeuse(lu)) continue;
            size_t idx[3];
            int k = 0;
            const edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                size_t at;
                if (!map.get(eu->vu_p->v_p, &at)) {
                    zu_log("nmg_mdl_to_bot fast path: vertex index missing\n");
                    // The return leaves only this one call of the lambda; the flag makes the
                    // remaining calls do nothing and has the mesh freed after the walk.
                    failed = true;
                    return;
                }
                // Counting goes on past three without storing, so idx is not overrun and the
                // message can give the true number.
                if (k < 3) idx[k] = at;
                k++;
            }
            if (k != 3) {
                zu_log("nmg_to_bot_all_tri: loop has %d edges (expected 3); skipping\n", k);
                continue;
            }
            for (int c = 0; c < 3; c++) bot->faces[3 * next + c] = (int)idx[c];
            next++;
        }
    });
    zu_ptbl_free(&verts);
    if (failed) {
        free_bot(bot);
        return nullptr;
    }
    // Skipped loops leave the array longer than needed, so the count is set to the triangles
    // actually written.
    bot->num_faces = next;
    return bot;
}

}  // namespace

extern "C" {

// Triangulates the shell in place, so the caller's shell is changed even when the result is null.
// The tables are taken after that step because they must describe the triangles.
struct rt_bot_internal *nmg_bot(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    ZN_CK_TOL(tol);
    nmg_triangulate_shell(s, vlfree, tol);

    zu_ptbl verts, faces;
    nmg_vertex_tabulate(&verts, &s->l.magic, vlfree);
    nmg_face_tabulate(&faces, &s->l.magic, vlfree);
    const size_t ntri = count_triangles(faces);
    rt_bot_internal *bot = nullptr;
    if ((size_t)verts.count <= (size_t)INT_MAX) {
        bot = new_bot((size_t)verts.count, ntri, "BOT vertices", "BOT faces");
        size_t voff = 0, foff = 0;
        if (!append_shell(bot, verts, faces, voff, foff)) {
            zu_log("nmg_bot(): Failed to process shell!\n");
            free_bot(bot);
            bot = nullptr;
        }
    }
    zu_ptbl_free(&verts);
    zu_ptbl_free(&faces);
    return bot;
}

// The caller's model may be changed: unless it is all triangles already, faces are cut in place
// and those that cannot be cut are removed. The result is null on failure.
struct rt_bot_internal *nmg_mdl_to_bot(struct model *m, struct zu_list *vlfree,
                                       const struct zn_tol *tol) {
    ZN_CK_TOL(tol);
    NMG_CK_MODEL(m);
    if (all_triangles(m)) return all_triangles_bot(m, vlfree);

    // Triangulate face by face; a face that cannot be triangulated leaves the model, and so
    // does one whose plane or corners are not finite.
    nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            faceuse *fu = first_of<faceuse>(&s->fu_hd);
            while ((void *)fu != (void *)&s->fu_hd) {
                // Read before the face is cut or removed, since fu may not be on the list
                // afterwards.
                auto *next = first_of<faceuse>(&fu->l);
                if (fu->orientation != OT_SAME) {
                    fu = next;
                    continue;
                }
                // The mate goes away together with fu, so the walk must not continue from it.
                if ((void *)next == (void *)fu->fumate_p) next = first_of<faceuse>(&next->l);
                if (!cuttable_face(fu, tol)) {
                    zu_log("nmg_mdl_to_bot: face %p is not finite or not flat, left out\n",
                           (void *)fu->f_p);
                    if (nmg_kfu(fu)) break;  // the shell is empty
                } else if (triangulate_recovering(fu, vlfree, tol) != 0) {
                    // A face that failed to triangulate is removed here, so it cannot hold up the
                    // test below.
                    if (nmg_kfu(fu)) break;  // the shell is empty
                }
                fu = next;
            }
        }
    }
    if (nmg_debug) {
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
            shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) nmg_vsshell(s, r);
        }
    }
    // If the cutting left one three-edge loop per face, the single pass is enough and the slower
    // route below is not needed.
    if (all_triangles(m)) return all_triangles_bot(m, vlfree);

    zu_log("nmg_mdl_to_bot: direct triangulation incomplete, using full pipeline\n");
    nmg_triangulate_model(m, vlfree, tol);

    // One pair of tables per shell. A vertex shared by two shells stands in both tables and so
    // appears twice in the mesh, unlike in all_triangles_bot, which tabulates the whole model
    // once.
    struct Tables {
        zu_ptbl verts, faces;
    };
    std::vector<Tables> tabs;
    size_t nverts = 0, ntri = 0;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            tabs.emplace_back();
            nmg_vertex_tabulate(&tabs.back().verts, &s->l.magic, vlfree);
            nmg_face_tabulate(&tabs.back().faces, &s->l.magic, vlfree);
            nverts += (size_t)tabs.back().verts.count;
            ntri += count_triangles(tabs.back().faces);
        }
    }
    rt_bot_internal *bot = nullptr;
    // The limit applies to the sum over all shells, because the offsets run on from one shell to
    // the next.
    if (nverts <= (size_t)INT_MAX) {
        bot = new_bot(nverts, ntri, "BOT vertices", "BOT faces");
        size_t voff = 0, foff = 0;
        for (Tables &t : tabs) {
            if (!append_shell(bot, t.verts, t.faces, voff, foff)) {
                zu_log("nmg_mdl_to_bot(): Failed to process shell!\n");
                free_bot(bot);
                bot = nullptr;
                break;
            }
        }
    }
    // Tables has no destructor, so the tables are released here, whether the mesh was built,
    // refused or abandoned.
    for (Tables &t : tabs) {
        zu_ptbl_free(&t.verts);
        zu_ptbl_free(&t.faces);
    }
    return bot;
}

}  // extern "C"
