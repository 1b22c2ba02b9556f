#pragma once
// Triangle-mesh decimation by edge collapse under quadric error: the caller describes its vertex
// and index arrays on an operation record, sets a strength and runs the decimation, which rewrites
// both arrays in place and leaves the new counts in the record.
//
// Strength: a collapse is made only while its quadric error (a sum of squared distances from the
// kept vertex to the planes of the original triangles around the pair, in the squared units of
// the coordinates) is at most (strength / 2^(4/3))^3, so a strength of 2^(4/3) * f^(2/3) keeps
// the surface within roughly f of where it was. A larger strength never keeps more triangles.
//
// Guarantees: boundary vertices stay where they are or move along a boundary edge onto their
// neighbour; no collapse makes an edge used by more than two triangles; with MD_FLAGS_PLANAR_Z
// no collapse turns the sign of a triangle normal's z component (nor flattens one to zero),
// otherwise no normal turns by more than a right angle; every triangle keeps the winding of the
// triangle it came from. The decimation runs to its end before the call returns.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>

// Vertex formats: three floats or three doubles per vertex.
#define MD_FORMAT_FLOAT 0
#define MD_FORMAT_DOUBLE 1

// Judge flipped triangles by the sign of their normals' z components (height fields).
#define MD_FLAGS_PLANAR_Z 0x40
// Orientation of written normals; accepted and ignored, since no normals are written.
#define MD_FLAGS_NORMAL_ORIENTATION 0x10

struct mdOperation {
    void *vertex;  // vertexcount vertices, vertexstride bytes apart
    size_t vertexcount;
    int vertexformat;  // MD_FORMAT_FLOAT or MD_FORMAT_DOUBLE
    size_t vertexstride;
    void *indices;  // tricount triangles, indexstride bytes apart
    size_t tricount;
    int indexwidth;  // 4 (uint32) or 2 (uint16)
    size_t indexstride;
    double strength;
    size_t collapsecount;  // collapses made by the last run
};

// Fills the record with its defaults (no data, strength 0).
RT_EXPORT void mdOperationInit(struct mdOperation *op);

// Describes the arrays to decimate.
RT_EXPORT void mdOperationData(struct mdOperation *op, size_t vertexcount, void *vertex,
                               int vertexformat, size_t vertexstride, size_t tricount,
                               void *indices, int indexwidth, size_t indexstride);

// Sets the strength (see above).
RT_EXPORT void mdOperationStrength(struct mdOperation *op, double strength);

// Decimates; `threadcount` is accepted for the interface's sake and the work runs on the calling
// thread. 1 when done, 0 for a record it cannot read (unknown format or width, null arrays with
// non-zero counts, an index outside the vertex list), which is left unchanged.
RT_EXPORT int mdMeshDecimation(struct mdOperation *op, int threadcount, int flags);
