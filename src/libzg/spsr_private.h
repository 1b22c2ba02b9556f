#pragma once
// Stream adapters of zg_3d_spsr, which hand the caller's arrays to the reconstruction kit and
// collect the extracted mesh, and the wrapper's final copy step.
#include <zg/export.h>
#include <zn/defines.h>

#include <cstdint>
#include <vector>

#include "spsr/streams.h"

namespace zg::spsr {

/// Input adapter of zg_3d_spsr over the caller's point and normal arrays.
class ZG_EXPORT PtStream : public InputDataStream<OrientedPoint> {
  public:
    PtStream(const point_t *points, const vect_t *normals, int count)
        : count_(count), next_(0), points_(points), normals_(normals) {}
    using InputDataStream<OrientedPoint>::read;
    void reset() override;
    bool read(OrientedPoint &d) override;

  private:
    int32_t count_;
    uint32_t next_;
    const point_t *points_;
    const vect_t *normals_;
};

/// Vertex output adapter of zg_3d_spsr: three coordinates per vertex into a growable array.
class ZG_EXPORT VertexStream : public OutputDataStream<Point3> {
  public:
    explicit VertexStream(std::vector<double> &coords) : coords_(coords) {}
    using OutputDataStream<Point3>::write;
    size_t size() const override;
    size_t write(const Point3 &p) override;

  private:
    std::vector<double> &coords_;
};

/// Polygon output adapter of zg_3d_spsr: one int array per polygon.
class ZG_EXPORT PolygonStream : public OutputDataStream<std::vector<int>> {
  public:
    explicit PolygonStream(std::vector<std::vector<int>> &polygons) : polygons_(polygons) {}
    using OutputDataStream<std::vector<int>>::write;
    size_t size() const override;
    size_t write(const std::vector<int> &poly) override;

  private:
    std::vector<std::vector<int>> &polygons_;
};

/// Last steps of zg_3d_spsr: sets the counts, logs them and copies vertices and polygons into new
/// zu_calloc arrays (null when empty); a polygon that is no triangle is logged and left 0, 0, 0.
ZG_EXPORT void copy_mesh_out(int **faces, int *num_faces, point_t **points, int *num_points,
                             const std::vector<double> &coords,
                             const std::vector<std::vector<int>> &polygons);

}  // namespace zg::spsr
