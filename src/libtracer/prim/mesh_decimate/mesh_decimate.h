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
// Keep every triangle's winding; accepted for the interface's sake, since windings always stay.
#define MD_FLAGS_TRIANGLE_WINDING_CCW 0x4
// Orientation of written normals; accepted for the interface's sake: normals always follow the
// counter-clockwise rule of the triangles' winding.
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
    void *normal;  // vertexcount normals after the run, normalstride bytes apart, or null
    int normalformat;  // MD_FORMAT_FLOAT or MD_FORMAT_DOUBLE
    size_t normalstride;
    size_t collapsecount;  // collapses made by the last run
    size_t edgeremoved;    // distinct edges before the last run minus distinct edges after it
};

// Fills the record with its defaults (no data, strength 0).
RT_EXPORT void mdOperationInit(struct mdOperation *op);

// Describes the arrays to decimate.
RT_EXPORT void mdOperationData(struct mdOperation *op, size_t vertexcount, void *vertex,
                               int vertexformat, size_t vertexstride, size_t tricount,
                               void *indices, int indexwidth, size_t indexstride);

// Sets the strength (see above).
RT_EXPORT void mdOperationStrength(struct mdOperation *op, double strength);

// Asks the decimation to write one unit normal per resulting vertex (the area-weighted mean of
// the normals of its triangles; zero for a vertex no triangle uses) into `base`, which must hold
// an entry for every input vertex.
RT_EXPORT void mdOperationComputeNormals(struct mdOperation *op, void *base, int format,
                                         size_t stride);

// Decimates; `threadcount` is accepted for the interface's sake and the work runs on the calling
// thread. 1 when done, 0 for a record it cannot read (unknown format or width, null arrays with
// non-zero counts, an index outside the vertex list), which is left unchanged.
RT_EXPORT int mdMeshDecimation(struct mdOperation *op, int threadcount, int flags);

// Reorders the triangles for a vertex cache (a greedy ordering against a simulated cache of
// `cachesize` entries, 32 when 0): only the order of the triangles changes; each keeps its
// corners, winding and starting corner. `reserved0` and `reserved1` must be null. `threadcount`
// and `flags` are accepted for the interface's sake. 1 when done, 0 for a record it cannot read
// (unknown width, a stride too small, an index outside the vertex list), left unchanged.
RT_EXPORT int moOptimizeMesh(size_t vertexcount, size_t tricount, void *indices, int indexwidth,
                             size_t indexstride, void *reserved0, void *reserved1, int cachesize,
                             int threadcount, int flags);
