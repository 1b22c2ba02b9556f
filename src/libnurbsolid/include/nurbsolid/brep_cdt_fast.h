#pragma once
// The fast per-face tessellation of a B-rep: every face triangulated on its own in its (u, v)
// plane from adaptive samples of its trims and interior, for drawing; not watertight.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>
#include <nurbsolid/fast_cdt.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <map>
#include <memory>
#include <vector>

/// One sample on a trim (or on a seam line). Copies share p3d.
struct BrepTrimPoint {
    ON_3dPoint *p3d = nullptr;
    ON_3dVector tangent = ON_3dVector(0.0, 0.0, 0.0);
    double t = 0.0;
    ON_2dPoint p2d = ON_2dPoint(0.0, 0.0);
    ON_3dVector normal = ON_3dVector(0.0, 0.0, 0.0);
};

/// The refinement limits of one trim or line.
struct fast_cdt_tol {
    double min_dist;
    double max_dist;
    double within_dist;
    double cos_within_ang;
};

/// The samples of one trim keyed by trim parameter; owns the samples and their points.
class NS_EXPORT FastTrimCache {
public:
    FastTrimCache() = default;
    FastTrimCache(const FastTrimCache &) = delete;
    FastTrimCache &operator=(const FastTrimCache &) = delete;
    ~FastTrimCache();
    /// Stores the sample (taking over it and its point), replacing one at the same parameter.
    void insert(BrepTrimPoint *sample);
    std::map<double, BrepTrimPoint *> samples;
    fast_cdt_tol tol{};
};

/// Line samples: normalized line parameter to a surface point owned by the map's holder.
typedef std::map<double, ON_3dPoint *> FastLineSamples;

/// What one call of the fast tessellation owns while it runs: the trim caches, keyed by trim
/// index, the shared points of singular trims and the seam-line samples. Everything is released
/// when the call ends, also when it ends by an exception.
class NS_EXPORT FastCdtCaches {
public:
    FastCdtCaches() = default;
    FastCdtCaches(const FastCdtCaches &) = delete;
    FastCdtCaches &operator=(const FastCdtCaches &) = delete;
    ~FastCdtCaches() { release_all(); }
    FastTrimCache *find(int trim_index) const;
    FastTrimCache &make(int trim_index);
    ON_3dPoint *own_point(const ON_3dPoint &p);
    FastLineSamples *own_line(FastLineSamples *samples);
    void release_trim(int trim_index);
    /// Releases the trim caches of the face's loops, the singular points and the line samples.
    void release_face(const ON_BrepFace &face);
    void release_all();
    size_t trim_count() const { return trims_.size(); }

private:
    std::map<int, std::unique_ptr<FastTrimCache>> trims_;
    std::vector<std::unique_ptr<ON_3dPoint>> points_;
    std::vector<FastLineSamples *> lines_;
};

/// Frees a line-samples map and its points.
NS_EXPORT void fast_line_samples_free(FastLineSamples *samples);

/// The refinement limits of a trim (parameter-space curve) under the tolerances.
NS_EXPORT fast_cdt_tol fast_trim_tol(const ON_Curve &trim, const zg_tess_tol *ttol, const zn_tol *tol,
                                     double max_dist);

/// Appends the samples of every trim of the loop, in loop order.
NS_EXPORT void sample_loop_trims(ON_SimpleArray<BrepTrimPoint> &points, const ON_BrepFace &face,
                                 const ON_BrepLoop &loop, const zg_tess_tol *ttol, const zn_tol *tol,
                                 double max_dist, FastCdtCaches &caches);
/// Refines the span between two cached samples of the trim.
NS_EXPORT void refine_trim_span(const ON_BrepTrim &trim, const BrepTrimPoint &start, const BrepTrimPoint &end,
                                const fast_cdt_tol &tol, FastTrimCache &cache, int depth = 0);

/// Samples a parameter-space line on the surface; the caller frees the map (fast_line_samples_free).
NS_EXPORT FastLineSamples *sample_line_on_surface(const ON_Surface *surf, const ON_Curve *curve,
                                                  const zg_tess_tol *ttol, const zn_tol *tol);

/// Refines the line span (t0, t1) into the map, keys normalized to the curve's domain.
NS_EXPORT void refine_line_span(const ON_Surface *surf, const ON_Curve *curve, const ON_3dVector &ta,
                                const ON_3dPoint &pa, const ON_3dVector &na, const ON_3dVector &tb,
                                const ON_3dPoint &pb, const ON_3dVector &nb, double t0, double t1, double min_dist,
                                double max_dist, double within_dist, double cos_within_ang, FastLineSamples &map);

/// Rewrites the loop sample arrays of a face on a closed surface into closed polygons in one period.
NS_EXPORT void repair_closed_surface_loops(const ON_Surface *surf, const ON_BrepFace &face, const zg_tess_tol *ttol,
                                           const zn_tol *tol, std::vector<ON_SimpleArray<BrepTrimPoint>> &loops,
                                           FastCdtCaches &caches);

/// Refines the patch [ua, ub] x [va, vb], appending points on its right and top edges and, when
/// the flags say so, on its left and bottom edges.
NS_EXPORT void refine_surface_patch(const ON_Surface *s, ON_2dPointArray &points, bool left, bool bottom, double ua,
                                    double ub, double va, double vb, double min_dist, double within_dist,
                                    double cos_within_ang);

/// Appends interior (u, v) samples of the face.
NS_EXPORT void sample_face_interior(const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol,
                                    ON_2dPointArray &points);

/// Appends the face's triangles to the growing arrays of a run.
NS_EXPORT void fast_face_cdt(std::vector<int> &faces, std::vector<double> &normals, std::vector<double> &pnts,
                             const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol,
                             FastCdtCaches &caches);

/// What the drawing routines of a fast face triangulation borrow from the caller.
struct FastCdtPlotContext {
    const ON_Surface *surf = nullptr;
    const ON_BrepFace *face = nullptr;
    const std::vector<FastCdtPoint> *points = nullptr;
    const std::map<uint64_t, ON_3dPoint> *trim_points = nullptr;
    zu_list *vhead = nullptr;
    zu_list *vlfree = nullptr;
};

/// Shaded 3D triangles with vertex normals (inside material only).
NS_EXPORT void facecdt_plot_shaded(const FastCdt &cdt, const FastCdtPlotContext &ctx);
/// 3D triangle outlines.
NS_EXPORT void facecdt_plot_wire(const FastCdt &cdt, const FastCdtPlotContext &ctx);
/// Triangle outlines at (u, v, 0).
NS_EXPORT void facecdt_plot_uv(const FastCdt &cdt, const FastCdtPlotContext &ctx);

extern "C" {

/// Tessellates every face (face_index -1) or one face of the B-rep into face-corner indices, one
/// normal per corner and points; 0 on success with zu_calloc blocks the caller frees, 1 when an
/// argument is null or nothing was produced (outputs untouched). The faces' domains are reset to
/// their surface sizes.
NS_EXPORT int brep_cdt_fast(int **faces, int *face_cnt, double **normals, double **pnts, int *pntcnt,
                            ON_Brep *brep, int face_index, const zg_tess_tol *ttol, const zn_tol *tol);

/// Draws the fast tessellation of every face (index -1) or one face into vhead (or, when null,
/// the yellow chain of vbp); plot types 0 shaded, 1 wire, 2 and 3 (u, v) outlines, 4 (u, v)
/// points. Validity problems are reported into msgs. 0 on success, -1 on refusal.
NS_EXPORT int brep_facecdt_plot(zu_vls *msgs, const char *name, const zg_tess_tol *ttol, const zn_tol *tol,
                                ON_Brep *brep, zu_list *vhead, zv_vlblock *vbp, zu_list *vlfree, int index,
                                int plottype, int num_points);
}
