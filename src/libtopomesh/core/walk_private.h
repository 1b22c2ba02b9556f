#pragma once
// A direct walk over the uses beneath an NMG record, for the tabulations that want only
// edgeuses and vertices. It goes in the order of nmg_visit (faceuses, then wire loops, wire
// edges and the lone vertexuse of each shell; in a loop, each edgeuse before its vertexuse), so
// a table filled from it matches one filled through the visit handlers, but it calls the two
// handlers inline and reads no record it does not need.

#include <topomesh/nmg.h>

#include "core/index_marks_private.h"

namespace nmgcore {

// Lets through the first faceuse met of each face. The two faceuses of a face have the same
// vertices and the same edges, and the first one met brings each vertex and each edge up first,
// so a walk for vertices or for one use of each edge in tabulation order may pass over the
// second. The faces met are marked by index in the marks given, which a walk may share with
// marks of its own records (indexes are unique in a model). Notes whether any face met has a
// NURBS surface.
class OneFaceuseOfEach {
  public:
    OneFaceuseOfEach(IndexMarks &marks, bool note_nurbs) : marks_(marks), note_nurbs_(note_nurbs) {}
    bool operator()(const struct faceuse *fu) {
        const struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        if (marks_.test_and_set(f->index)) return false;
        if (note_nurbs_ && f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC)
            nurbs_ = true;
        return true;
    }
    bool saw_nurbs() const { return nurbs_; }

  private:
    IndexMarks &marks_;
    bool note_nurbs_;
    bool nurbs_ = false;
};

// With kEdgeuseVertices false, OnVertex is handed the vertexuse itself and only for the
// vertexuses that stand alone (a vertex loop's, a shell's): those beneath edgeuses are left for
// the caller to read later, each through its edgeuse, in the same order.
// Given a gate, only the faceuses of shells that it lets through are walked.
template <class OnEdgeuse, class OnVertex, bool kWantVertices, bool kEdgeuseVertices = true>
class UseWalk {
  public:
    UseWalk(OnEdgeuse &on_eu, OnVertex &on_v, OneFaceuseOfEach *gate = nullptr)
        : on_eu_(on_eu), on_v_(on_v), gate_(gate) {}

    // Walks beneath magic_p; false (nothing walked) for a record kind nmg_visit does not start
    // from.
    bool walk(const uint32_t *magic_p) {
        uint32_t *p = const_cast<uint32_t *>(magic_p);
        switch (*p) {
            case NMG_MODEL_MAGIC:
                model(reinterpret_cast<struct model *>(p));
                return true;
            case NMG_REGION_MAGIC:
                region(reinterpret_cast<struct nmgregion *>(p));
                return true;
            case NMG_SHELL_MAGIC:
                shell(reinterpret_cast<struct shell *>(p));
                return true;
            case NMG_FACEUSE_MAGIC:
                faceuse(reinterpret_cast<struct faceuse *>(p));
                return true;
            case NMG_LOOPUSE_MAGIC:
                loopuse(reinterpret_cast<struct loopuse *>(p));
                return true;
            case NMG_EDGEUSE_MAGIC:
                edgeuse(reinterpret_cast<struct edgeuse *>(p));
                return true;
            case NMG_VERTEXUSE_MAGIC:
                vertexuse(reinterpret_cast<struct vertexuse *>(p));
                return true;
            default:
                return false;
        }
    }

  private:
    void vertexuse(struct vertexuse *vu) {
        NMG_CK_VERTEXUSE(vu);
        if constexpr (kEdgeuseVertices) {
            struct vertex *v = vu->v_p;
            NMG_CK_VERTEX(v);
            on_v_(v);
        } else {
            on_v_(vu);
        }
    }

    void edgeuse(struct edgeuse *eu) {
        NMG_CK_EDGEUSE(eu);
        on_eu_(eu);
        if (kWantVertices && kEdgeuseVertices) vertexuse(eu->vu_p);
    }

    void loopuse(struct loopuse *lu) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            if (kWantVertices) vertexuse(reinterpret_cast<struct vertexuse *>(lu->down_hd.forw));
            return;
        }
        for (struct zu_list *p = lu->down_hd.forw; p && p != &lu->down_hd; p = p->forw) {
            // The next edgeuse's start is wanted soon after this one's.
            __builtin_prefetch(p->forw);
            edgeuse(reinterpret_cast<struct edgeuse *>(p));
        }
    }

    void faceuse(struct faceuse *fu) {
        NMG_CK_FACEUSE(fu);
        for (struct zu_list *p = fu->lu_hd.forw; p && p != &fu->lu_hd; p = p->forw)
            loopuse(reinterpret_cast<struct loopuse *>(p));
    }

    void shell(struct shell *s) {
        NMG_CK_SHELL(s);
        for (struct zu_list *p = s->fu_hd.forw; p && p != &s->fu_hd; p = p->forw) {
            // A pipeline over the faceuse ring: the faceuse after next, and the first loop and
            // edgeuse of the next one, each fetched once the record naming it has arrived.
            struct zu_list *next = p->forw;
            if (next && next != &s->fu_hd) {
                __builtin_prefetch(next->forw);
                struct faceuse *nfu = reinterpret_cast<struct faceuse *>(next);
                struct zu_list *lu = nfu->lu_hd.forw;
                if (lu && lu != &nfu->lu_hd) {
                    __builtin_prefetch(lu);
                    __builtin_prefetch(reinterpret_cast<struct loopuse *>(lu)->down_hd.forw);
                }
            }
            struct faceuse *fu = reinterpret_cast<struct faceuse *>(p);
            if (!gate_ || (*gate_)(fu)) faceuse(fu);
        }
        for (struct zu_list *p = s->lu_hd.forw; p && p != &s->lu_hd; p = p->forw)
            loopuse(reinterpret_cast<struct loopuse *>(p));
        for (struct zu_list *p = s->eu_hd.forw; p && p != &s->eu_hd; p = p->forw)
            edgeuse(reinterpret_cast<struct edgeuse *>(p));
        if (kWantVertices && s->vu_p) vertexuse(s->vu_p);
    }

    void region(struct nmgregion *r) {
        NMG_CK_REGION(r);
        for (struct zu_list *p = r->s_hd.forw; p && p != &r->s_hd; p = p->forw)
            shell(reinterpret_cast<struct shell *>(p));
    }

    void model(struct model *m) {
        NMG_CK_MODEL(m);
        for (struct zu_list *p = m->r_hd.forw; p && p != &m->r_hd; p = p->forw)
            region(reinterpret_cast<struct nmgregion *>(p));
    }

    OnEdgeuse &on_eu_;
    OnVertex &on_v_;
    OneFaceuseOfEach *gate_;
};

// Walks beneath magic_p calling on_eu(edgeuse *) and on_v(vertex *) in walk order; false for a
// record kind the walk does not start from. Given a gate, only the faceuses of shells that it
// lets through are walked.
template <class OnEdgeuse, class OnVertex>
bool walk_uses(const uint32_t *magic_p, OnEdgeuse on_eu, OnVertex on_v,
               OneFaceuseOfEach *gate = nullptr) {
    UseWalk<OnEdgeuse, OnVertex, true> w(on_eu, on_v, gate);
    return w.walk(magic_p);
}

// The same walk for edgeuses alone: vertexuses are not read.
template <class OnEdgeuse>
bool walk_edgeuses(const uint32_t *magic_p, OnEdgeuse on_eu, OneFaceuseOfEach *gate = nullptr) {
    auto none = [](struct vertex *) {};
    UseWalk<OnEdgeuse, decltype(none), false> w(on_eu, none, gate);
    return w.walk(magic_p);
}

// The same walk giving on_eu(edgeuse *) for each edgeuse and on_vu(vertexuse *) only for the
// vertexuses not beneath an edgeuse: the vertices of walk_uses are then, in order, the vertex
// of each edgeuse's vertexuse directly after that edgeuse and those of the lone vertexuses.
// Callers that resolve the vertices afterwards can fetch their records well ahead.
// Given a gate, only the faceuses of shells that it lets through are walked.
template <class OnEdgeuse, class OnVertexuse>
bool walk_use_items(const uint32_t *magic_p, OnEdgeuse on_eu, OnVertexuse on_vu,
                    OneFaceuseOfEach *gate = nullptr) {
    UseWalk<OnEdgeuse, OnVertexuse, true, false> w(on_eu, on_vu, gate);
    return w.walk(magic_p);
}

}  // namespace nmgcore
