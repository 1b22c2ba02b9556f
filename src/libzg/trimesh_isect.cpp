// Mesh-mesh intersection probe and plot3 drawings of meshes.
#include <stdio.h>
#include <stdlib.h>
#include <zg/tri.h>
#include <zg/trimesh.h>
#include <zu/color.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "polygon_private.h"
#include "trimesh_private.h"

using zg_trimesh_detail::faces_in_range;

namespace {

using zg::detail::plot_color;
using zg::detail::plot_point;

// Overload for a coordinate triple, forwarding to the imported function that takes separate
// numbers.
void plot_point(FILE *fp, char cmd, const fastf_t *p) {
    plot_point(fp, cmd, p[0], p[1], p[2]);
}

// Writes the three edges of each face in one random colour. An empty set still creates a file
// holding only the colour.
void plot_face_set(const char *fname, const std::set<int> &set, const int *faces,
                   const fastf_t *pts) {
    FILE *fp = fopen(fname, "wb");
    // The drawing is a side product: if the file cannot be opened it is skipped and the caller is
    // not told.
    if (!fp) return;
    int rgb[3];
    // The sum lies in 100..355 and the mask wraps it into a byte: 300 becomes 44. Each call
    // advances the process-wide drand48 sequence.
    for (int &c : rgb) c = (int)(100 + 256 * drand48()) & 0xff;
    plot_color(fp, rgb[0], rgb[1], rgb[2]);
    for (int f : set) {
        const fastf_t *a = &pts[3 * (size_t)faces[3 * (size_t)f]];
        const fastf_t *b = &pts[3 * (size_t)faces[3 * (size_t)f + 1]];
        const fastf_t *c = &pts[3 * (size_t)faces[3 * (size_t)f + 2]];
        // 'O' moves the pen without drawing and 'Q' draws to the point, so each edge is a pair.
        plot_point(fp, 'O', a);
        plot_point(fp, 'Q', b);
        plot_point(fp, 'O', a);
        plot_point(fp, 'Q', c);
        plot_point(fp, 'O', b);
        plot_point(fp, 'Q', c);
    }
    fclose(fp);
}

// Starts from an inverted box so that the first point sets both ends. It covers every point,
// including those no face uses, and fmin and fmax pass over NaN coordinates.
void bounds(fastf_t lo[3], fastf_t hi[3], const fastf_t *pts, int num_pts) {
    for (int k = 0; k < 3; k++) {
        lo[k] = MAX_FASTF;
        hi[k] = -MAX_FASTF;
    }
    for (size_t i = 0; i < (size_t)num_pts; i++)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], pts[3 * i + k]);
            hi[k] = std::fmax(hi[k], pts[3 * i + k]);
        }
}

// Picks faces by their corners alone: one corner in the box, borders included, is enough. The
// result is in ascending face order.
std::vector<int> faces_near_box(const int *faces, int num_faces, const fastf_t *pts,
                                const fastf_t lo[3], const fastf_t hi[3]) {
    std::vector<int> out;
    for (int f = 0; f < num_faces; f++) {
        for (int k = 0; k < 3; k++) {
            const fastf_t *p = &pts[3 * (size_t)faces[3 * (size_t)f + k]];
            if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] &&
                p[2] <= hi[2]) {
                out.push_back(f);
                // Without this a face with several corners inside would be listed more than once.
                break;
            }
        }
    }
    return out;
}

// One triangle of a mesh's working faces, with its box and every face that has the same
// corners (bit for bit, in the same order), which a test answers alike.
struct FaceBox {
    fastf_t lo[3], hi[3];
    std::vector<int> faces;
};

// The distinct triangles of the faces `which`, sorted by their boxes' low x.
static_assert(sizeof(fastf_t) == sizeof(uint64_t), "corners are keyed by their bits");
// Keys each face by the bits of its nine coordinates. The same triangle with its corners rotated,
// or with -0.0 in place of 0.0, gets its own entry, which costs an extra test but does not change
// the answer.
std::vector<FaceBox> face_boxes(const std::vector<int> &which, const int *faces, const fastf_t *pts) {
    std::vector<FaceBox> out;
    std::map<std::array<uint64_t, 9>, size_t> seen;
    for (int f : which) {
        std::array<uint64_t, 9> key;
        for (int c = 0; c < 3; c++)
            std::memcpy(&key[3 * (size_t)c], &pts[3 * (size_t)faces[3 * (size_t)f + c]], 3 * sizeof(fastf_t));
        // out.size() is the index the new box will have. If the key already exists, emplace
        // changes nothing and at->second leads to the first box with these corners.
        const auto [at, fresh] = seen.emplace(key, out.size());
        if (!fresh) {
            out[at->second].faces.push_back(f);
            continue;
        }
        FaceBox b;
        b.faces.push_back(f);
        for (int k = 0; k < 3; k++) {
            b.lo[k] = MAX_FASTF;
            b.hi[k] = -MAX_FASTF;
        }
        for (int c = 0; c < 3; c++) {
            const fastf_t *p = &pts[3 * (size_t)faces[3 * (size_t)f + c]];
            for (int k = 0; k < 3; k++) {
                b.lo[k] = std::fmin(b.lo[k], p[k]);
                b.hi[k] = std::fmax(b.hi[k], p[k]);
            }
        }
        out.push_back(std::move(b));
    }
    // Sorting has to come last, because the indices stored in seen refer to the unsorted
    // positions.
    std::sort(out.begin(), out.end(), [](const FaceBox &a, const FaceBox &b) { return a.lo[0] < b.lo[0]; });
    return out;
}

// Puts into isect1 and isect2 the faces of work1 and work2 that touch a face of the other mesh.
// Faces with the same corners are tested once, the triangles' boxes are swept along x so that
// only pairs whose boxes overlap are tested, and a pair is tested only while one of its
// triangles is not yet known to touch: the work grows with the distinct triangles that meet
// rather than with every pair of faces in the shared box (many faces on one point would
// otherwise test every pair).
void find_touching_faces(const std::vector<int> &work1, const int *faces1, const fastf_t *pts1,
                         const std::vector<int> &work2, const int *faces2, const fastf_t *pts2,
                         std::set<int> *isect1, std::set<int> *isect2) {
    const std::vector<FaceBox> boxes1 = face_boxes(work1, faces1, pts1);
    const std::vector<FaceBox> boxes2 = face_boxes(work2, faces2, pts2);
    // Flags are indexed by box, in the sorted order, and not by face number.
    std::vector<char> hit1(boxes1.size(), 0), hit2(boxes2.size(), 0);
    auto corner = [](const int *faces, const fastf_t *pts, int f, int c) {
        return &pts[3 * (size_t)faces[3 * (size_t)f + c]];
    };
    // Boxes that merely touch count as overlapping, so contact at a shared border still reaches
    // the exact test.
    auto overlap = [](const FaceBox &a, const FaceBox &b) {
        for (int k = 0; k < 3; k++)
            if (a.lo[k] > b.hi[k] || b.lo[k] > a.hi[k]) return false;
        return true;
    };
    // Sweep both sorted lists by the boxes' low x; each box meets the boxes of the other list
    // that began before it and are still open, kept in that list's open set.
    std::vector<size_t> open1, open2;
    size_t i = 0, j = 0;
    auto test = [&](size_t a, size_t b) {
        // A pair is skipped only when both sides are already known to touch; if one is still open,
        // the test can change its answer.
        if ((hit1[a] && hit2[b]) || !overlap(boxes1[a], boxes2[b])) return;
        // Any face of a box would do, since all of them have identical corners.
        const int f1 = boxes1[a].faces[0], f2 = boxes2[b].faces[0];
        if (zg_tri_tri_isect(corner(faces1, pts1, f1, 0), corner(faces1, pts1, f1, 1), corner(faces1, pts1, f1, 2),
                             corner(faces2, pts2, f2, 0), corner(faces2, pts2, f2, 1), corner(faces2, pts2, f2, 2)))
            hit1[a] = hit2[b] = 1;
    };
    // Drops from an open set the boxes that end before x.
    auto prune = [](std::vector<size_t> &open, const std::vector<FaceBox> &boxes, fastf_t x) {
        size_t kept = 0;
        for (size_t n : open)
            if (!(boxes[n].hi[0] < x)) open[kept++] = n;
        open.resize(kept);
    };
    // Runs until both lists are used up, since boxes left in one list may still meet open boxes of
    // the other.
    while (i < boxes1.size() || j < boxes2.size()) {
        // Takes the box with the lower start, list 1 on a tie. With x ranges [0,2] in list 1 and
        // [1,3] in list 2, the first is opened, then the second finds it still open at x = 1 and
        // tests it. A pair therefore comes up once, when its later box is taken.
        const bool take1 = j >= boxes2.size() || (i < boxes1.size() && boxes1[i].lo[0] <= boxes2[j].lo[0]);
        if (take1) {
            prune(open2, boxes2, boxes1[i].lo[0]);
            for (size_t b : open2) test(i, b);
            // Opened only after its own tests, and i moves on here.
            open1.push_back(i++);
        } else {
            prune(open1, boxes1, boxes2[j].lo[0]);
            for (size_t a : open1) test(a, j);
            open2.push_back(j++);
        }
    }
    // Spreads each hit to all faces that share the tested corners.
    for (size_t a = 0; a < boxes1.size(); a++)
        if (hit1[a]) isect1->insert(boxes1[a].faces.begin(), boxes1[a].faces.end());
    for (size_t b = 0; b < boxes2.size(); b++)
        if (hit2[b]) isect2->insert(boxes2[b].faces.begin(), boxes2[b].faces.end());
}

// Copies a vector or set into an array the caller then owns. Both outputs are reset first, so
// empty items give a null array and count 0. If either pointer is null, the other is still reset
// but nothing is allocated.
template <class C>
void hand_out(int **arr, int *count, const C &items) {
    if (arr) *arr = nullptr;
    if (count) *count = 0;
    if (!arr || !count || items.empty()) return;
    *arr = (int *)zu_calloc(items.size(), sizeof(int), "zg_trimesh_isect faces");
    size_t i = 0;
    for (int f : items) (*arr)[i++] = f;
    *count = (int)items.size();
}

}  // namespace

extern "C" {

// The return value is 0 on every path, so callers have to judge the result by the counts.
int zg_trimesh_isect(int **faces_isect_1, int *num_faces_isect_1, int **faces_isect_2,
                     int *num_faces_isect_2, int **faces_work_1, int *num_faces_work_1,
                     int **faces_work_2, int *num_faces_work_2, const int *faces1, int num_faces1,
                     const fastf_t *pts1, int num_pts1, const int *faces2, int num_faces2,
                     const fastf_t *pts2, int num_pts2) {
    // Rejected input returns before any output is written, so the caller's pointers and counts
    // keep their former values, unlike the case of separate boxes below.
    if (!faces1 || !pts1 || !faces2 || !pts2) return 0;
    if (num_faces1 <= 0 || num_pts1 <= 0 || num_faces2 <= 0 || num_pts2 <= 0) return 0;
    if (!faces_in_range(faces1, (size_t)num_faces1, (size_t)num_pts1) ||
        !faces_in_range(faces2, (size_t)num_faces2, (size_t)num_pts2))
        return 0;

    fastf_t lo1[3], hi1[3], lo2[3], hi2[3];
    bounds(lo1, hi1, pts1, num_pts1);
    bounds(lo2, hi2, pts2, num_pts2);
    bool overlap = true;
    for (int k = 0; k < 3; k++)
        if (!(lo1[k] <= hi2[k] && hi1[k] >= lo2[k])) overlap = false;
    // Separate boxes rule out contact: the outputs are cleared, and no log line or plot file is
    // written.
    if (!overlap) {
        const std::vector<int> none;
        hand_out(faces_isect_1, num_faces_isect_1, none);
        hand_out(faces_isect_2, num_faces_isect_2, none);
        hand_out(faces_work_1, num_faces_work_1, none);
        hand_out(faces_work_2, num_faces_work_2, none);
        return 0;
    }

    // The boxes are crossed on purpose: faces of mesh 1 are held against the box of mesh 2, and
    // the reverse.
    std::vector<int> work1 = faces_near_box(faces1, num_faces1, pts1, lo2, hi2);
    std::vector<int> work2 = faces_near_box(faces2, num_faces2, pts2, lo1, hi1);
    zu_log("m1_working_faces size: %zd\n", (ssize_t)work1.size());
    zu_log("m2_working_faces size: %zd\n", (ssize_t)work2.size());

    // Sets drop repeats and iterate in order, so the face lists handed out are ascending.
    std::set<int> isect1, isect2;
    find_touching_faces(work1, faces1, pts1, work2, faces2, pts2, &isect1, &isect2);
    // The plot files keep their fixed names in the current directory.
    zu_log("m1_intersecting_faces size: %zd\n", (ssize_t)isect1.size());
    plot_face_set("m1.plot3", isect1, faces1, pts1);
    zu_log("m2_intersecting_faces size: %zd\n", (ssize_t)isect2.size());
    plot_face_set("m2.plot3", isect2, faces2, pts2);

    hand_out(faces_isect_1, num_faces_isect_1, isect1);
    hand_out(faces_isect_2, num_faces_isect_2, isect2);
    hand_out(faces_work_1, num_faces_work_1, work1);
    hand_out(faces_work_2, num_faces_work_2, work2);
    return 0;
}

// Draws a 2D mesh in layers: bounding box, unused points, spokes to the centroids, outlines,
// normals. It returns 1 for rejected input or an existing file, and 0 otherwise, even when a layer
// could not be opened.
int zg_trimesh_2d_plot3(const char *fname, const int *faces, size_t num_faces,
                        const point2d_t *pnts, size_t num_pnts) {
    if (!fname || !faces || !pnts || num_faces == 0 || num_pnts == 0) return 1;
    // The layers below append, so an existing file would end up mixed with this drawing.
    if (zu_file_exists(fname, nullptr)) return 1;
    if (!faces_in_range(faces, num_faces, num_pnts)) return 1;

    // Opens the file for appending and sets the layer's colour. On null the layer is left out;
    // otherwise the layer must close the file before the next one opens it.
    auto open_with_color = [&](unsigned char r, unsigned char g, unsigned char b) -> FILE * {
        FILE *fp = fopen(fname, "ab");
        if (!fp) return nullptr;
        const unsigned char rgb[3] = {r, g, b};
        zu_color color;
        int ir = 0, ig = 0, ib = 0;
        zu_color_from_rgb_chars(&color, rgb);
        zu_color_to_rgb_ints(&color, &ir, &ig, &ib);
        plot_color(fp, ir, ig, ib);
        return fp;
    };
    // For an empty set the box stays inverted, so callers pass at least one index.
    auto box_of = [&](const std::set<size_t> &which, fastf_t lo[2], fastf_t hi[2]) {
        lo[0] = lo[1] = MAX_FASTF;
        hi[0] = hi[1] = -MAX_FASTF;
        for (size_t i : which)
            for (int k = 0; k < 2; k++) {
                lo[k] = std::fmin(lo[k], pnts[i][k]);
                hi[k] = std::fmax(hi[k], pnts[i][k]);
            }
    };

    // Starts with every point, which makes the first box that of the whole mesh; the points used
    // by faces are removed only after it is drawn.
    std::set<size_t> unused;
    for (size_t i = 0; i < num_pnts; i++) unused.insert(i);
    fastf_t lo[2], hi[2];
    box_of(unused, lo, hi);
    if (FILE *fp = open_with_color(255, 0, 0)) {
        // One move and four draws, ending at the starting corner to close the rectangle.
        plot_point(fp, 'O', hi[0], lo[1], 0);
        plot_point(fp, 'Q', hi[0], hi[1], 0);
        plot_point(fp, 'Q', lo[0], hi[1], 0);
        plot_point(fp, 'Q', lo[0], lo[1], 0);
        plot_point(fp, 'Q', hi[0], lo[1], 0);
        fclose(fp);
    }

    for (size_t i = 0; i < 3 * num_faces; i++) unused.erase((size_t)faces[i]);
    if (!unused.empty()) {
        if (FILE *fp = open_with_color(255, 0, 0)) {
            box_of(unused, lo, hi);
            // The arm of each cross is 2% of the diagonal of the unused points' box: 3 by 4 gives
            // 5, so 0.1. A single unused point gives 0, and its cross shrinks to the point.
            fastf_t b = 0.02 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) +
                                         (hi[1] - lo[1]) * (hi[1] - lo[1]));
            for (size_t i : unused) {
                fastf_t x = pnts[i][0], y = pnts[i][1];
                // One unbroken stroke that returns to the centre between arms.
                plot_point(fp, 'O', x, y, 0);
                plot_point(fp, 'Q', x + b, y, 0);
                plot_point(fp, 'Q', x, y, 0);
                plot_point(fp, 'Q', x - b, y, 0);
                plot_point(fp, 'Q', x, y, 0);
                plot_point(fp, 'Q', x, y + b, 0);
                plot_point(fp, 'Q', x, y, 0);
                plot_point(fp, 'Q', x, y - b, 0);
            }
            fclose(fp);
        }
    }

    // Yields a pointer into pnts, not a copy of the point.
    auto corner = [&](size_t f, int k) { return pnts[faces[3 * f + (size_t)k]]; };
    auto centroid = [&](size_t f, fastf_t m[2]) {
        for (int k = 0; k < 2; k++)
            m[k] = (corner(f, 0)[k] + corner(f, 1)[k] + corner(f, 2)[k]) / 3.0;
    };
    if (FILE *fp = open_with_color(0, 255, 255)) {
        for (size_t f = 0; f < num_faces; f++) {
            fastf_t m[2];
            centroid(f, m);
            for (int k = 0; k < 3; k++) {
                // Joins each corner to the centroid.
                plot_point(fp, 'O', corner(f, k)[0], corner(f, k)[1], 0);
                plot_point(fp, 'Q', m[0], m[1], 0);
            }
        }
        fclose(fp);
    }
    if (FILE *fp = open_with_color(255, 255, 0)) {
        for (size_t f = 0; f < num_faces; f++) {
            plot_point(fp, 'O', corner(f, 0)[0], corner(f, 0)[1], 0);
            // The first draw goes to the corner the pen is already on; the next three close the
            // outline.
            for (int k : {0, 1, 2, 0}) plot_point(fp, 'Q', corner(f, k)[0], corner(f, k)[1], 0);
        }
        fclose(fp);
    }
    if (FILE *fp = open_with_color(0, 255, 0)) {
        for (size_t f = 0; f < num_faces; f++) {
            fastf_t m[2];
            centroid(f, m);
            const fastf_t *a = corner(f, 0), *b = corner(f, 1), *c = corner(f, 2);
            // Twice the signed area, positive for a counter-clockwise face.
            fastf_t cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            // The lifted normal (0, 0, cross) unitised: zero below 2^-52, else its sign.
            fastf_t nz = 0.0;
            if (std::fabs(cross) >= VDIVIDE_TOL) nz = (cross > 0) ? 1.0 : -1.0;
            plot_point(fp, 'O', m[0], m[1], 0);
            // The normal rises out of the drawing plane by 1 whatever the face's size: up for
            // counter-clockwise, down for clockwise, and no length for a degenerate face.
            plot_point(fp, 'Q', m[0], m[1], nz);
        }
        fclose(fp);
    }
    return 0;
}

}  // extern "C"
