#pragma once
// Data streams through which the reconstruction kit reads its samples and hands out the vertices
// and polygons it extracts. Loops of the kit may run on several threads; they go through the
// locked variants, which take the stream's mutex around the plain operation.
#include <zg/export.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zg::spsr {

using Point3 = std::array<double, 3>;

/// One oriented sample: its position and its normal.
struct OrientedPoint {
    Point3 position;
    Point3 normal;
};

template <typename Data>
class InputDataStream {
  public:
    virtual ~InputDataStream() = default;
    /// Starts the stream again from its first element.
    virtual void reset() = 0;
    /// Reads the next element into d; false, with d untouched, at the end.
    virtual bool read(Data &d) = 0;
    /// Locked read for the kit's thread `thread`.
    virtual bool read(unsigned thread, Data &d) {
        (void)thread;
        std::lock_guard<std::mutex> lock(mutex_);
        return read(d);
    }

  private:
    std::mutex mutex_;
};

template <typename Data>
class OutputDataStream {
  public:
    virtual ~OutputDataStream() = default;
    /// Number of elements written so far.
    virtual size_t size() const = 0;
    /// Appends d and returns its index.
    virtual size_t write(const Data &d) = 0;
    /// Locked write for the kit's thread `thread`.
    virtual size_t write(unsigned thread, const Data &d) {
        (void)thread;
        std::lock_guard<std::mutex> lock(mutex_);
        return write(d);
    }

  private:
    std::mutex mutex_;
};

/// Vertex stream that maps each vertex by a 4x4 row-major affine transform before passing it on.
class TransformedVertexStream : public OutputDataStream<Point3> {
  public:
    TransformedVertexStream(const double xform[16], OutputDataStream<Point3> &out) : out_(out) {
        for (int n = 0; n < 16; n++) m_[n] = xform[n];
    }
    size_t size() const override { return out_.size(); }
    size_t write(const Point3 &p) override {
        Point3 q;
        for (int r = 0; r < 3; r++)
            q[r] = m_[4 * r] * p[0] + m_[4 * r + 1] * p[1] + m_[4 * r + 2] * p[2] + m_[4 * r + 3];
        return out_.write(q);
    }

  private:
    double m_[16];
    OutputDataStream<Point3> &out_;
};

/// Process-wide switch of the kit's multi-threaded loops; once on it stays on.
ZG_EXPORT extern std::atomic<bool> parallel_loops;

}  // namespace zg::spsr
