#pragma once
// CGAL's corefinement as the reference of the mesh-boolean tests.
//
// Include this first: CGAL's templates call functions named `face`, which the tracer's records of
// that name would hide if declared before them.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <gtest/gtest.h>
#include <tracer/mesh_bool.h>

#include <vector>

#include "mesh_bool_shapes.h"

namespace mesh_bool_cgal {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;
using zarvik::mesh_bool::OpType;

inline CgalMesh to_cgal(const MeshGL64 &m) {
    CgalMesh out;
    std::vector<CgalMesh::Vertex_index> v;
    for (size_t i = 0; i < m.NumVert(); i++)
        v.push_back(out.add_vertex(
            Kernel::Point_3(m.vertProperties[3 * i], m.vertProperties[3 * i + 1], m.vertProperties[3 * i + 2])));
    for (size_t i = 0; i < m.NumTri(); i++)
        out.add_face(v[m.triVerts[3 * i]], v[m.triVerts[3 * i + 1]], v[m.triVerts[3 * i + 2]]);
    return out;
}

// CGAL's volume of the boolean, false when it cannot give one as a 2-manifold (solids that touch
// along an edge or at a corner unite into a surface pinched there).
inline bool cgal_volume(const MeshGL64 &a, const MeshGL64 &b, OpType op, double &volume) {
    CgalMesh ca = to_cgal(a), cb = to_cgal(b), out;
    bool ok = false;
    if (op == OpType::Add) ok = PMP::corefine_and_compute_union(ca, cb, out);
    if (op == OpType::Subtract) ok = PMP::corefine_and_compute_difference(ca, cb, out);
    if (op == OpType::Intersect) ok = PMP::corefine_and_compute_intersection(ca, cb, out);
    volume = out.is_empty() ? 0.0 : CGAL::to_double(PMP::volume(out));
    return ok;
}

// The reference volume of a op b: CGAL's, or where it gives none for a union or a difference,
// the volumes of the operands less CGAL's intersection.
inline double reference_volume(const MeshGL64 &a, const MeshGL64 &b, OpType op) {
    double v = 0, common = 0;
    if (cgal_volume(a, b, op, v)) return v;
    EXPECT_NE(op, OpType::Intersect) << "CGAL could not compute the reference";
    if (!cgal_volume(a, b, OpType::Intersect, common)) ADD_FAILURE() << "CGAL could not compute the intersection";
    const double va = Manifold(a).Volume(), vb = Manifold(b).Volume();
    return op == OpType::Add ? va + vb - common : va - common;
}

}  // namespace mesh_bool_cgal
