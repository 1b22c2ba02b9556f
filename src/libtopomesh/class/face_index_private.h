#pragma once
// Faces of a shell near a point or a line, for classifying many points against one shell.
//
// Point and ray classification look at every face of the shell, yet a face whose box (grown by
// the distance tolerance) misses the point or the line can only give a miss: the on-face test
// rejects a point outside the face's box, and a ray meets a face, its edges and its vertices only
// within tolerance of them. While a ClassifyPass lives on the thread, the first query about a
// shell builds an index of its face boxes, projected along the query direction onto a plane grid,
// and later queries visit just the faces whose boxes may meet the point or the line, in the
// order the full walk would visit them. The shells must not change while the pass lives.

#include <stddef.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>

#include <memory>
#include <vector>

namespace nmgclass {

struct PassIndex;

// The scope of one classification pass on the calling thread: construction starts it, the
// destructor ends it and frees its indexes. Passes nest; the innermost one answers queries.
class NMG_EXPORT ClassifyPass {
  public:
    ClassifyPass();
    ~ClassifyPass();
    ClassifyPass(const ClassifyPass &) = delete;
    ClassifyPass &operator=(const ClassifyPass &) = delete;

  private:
    std::unique_ptr<PassIndex> index_;
    PassIndex *outer_;
};

// The OT_SAME faceuses of s, one per face in shell list order, whose face's box grown by more
// than tol->dist contains pt. False, with out untouched, when no pass is active (or a debug
// bit asks for the full walk); the caller then walks every face itself.
NMG_EXPORT bool faces_near_point(const struct shell *s, const point_t pt, const struct zn_tol *tol,
                                 std::vector<const struct faceuse *> &out);

// The faceuses of s through which a ray walk settles each face (the first use in shell list order
// that is not OT_OPPOSITE), in that order, restricted to faces whose box grown by more than
// tol->dist meets the line through org along dir. False as for faces_near_point.
bool faces_near_line(const struct shell *s, const point_t org, const vect_t dir,
                     const struct zn_tol *tol, std::vector<const struct faceuse *> &out);

// A zero-filled table of at least n hit record pointers that lives as long as the outermost
// active pass, for the rays of it and of the passes inside it one after another; each ray must
// leave it zero-filled again. Null when no pass is active.
struct nmg_hitmiss **pass_hit_table(size_t n);

}  // namespace nmgclass
