// Plates with rows and grids of holes through them: the plate's faces are cut by many loops at
// once, whose corners share coordinates (holes in a row or a grid), touch each other (holes
// meeting at corners) or run along one line (slots whose sides hold many collinear vertices).
// Union, difference and intersection with the holes must each be a valid closed solid of the
// right volume and topology, and agree with CGAL's corefinement where the holes do not touch.
#include "mesh_bool_cgal.h"

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/mesh_bool.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <vector>

namespace {

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;
using zarvik::mesh_bool::OpType;
using Polygon = std::vector<std::array<double, 2>>;

// The regular n-gon of circumradius r about (cx, cy), its first corner at angle a0.
Polygon ngon(double cx, double cy, double r, int n, double a0 = 0) {
    Polygon p;
    for (int k = 0; k < n; k++) {
        const double a = a0 + 2 * M_PI * k / n;
        p.push_back({cx + r * cos(a), cy + r * sin(a)});
    }
    return p;
}

// The rectangle [x0, x1] x [y0, y1] with each long side cut into m pieces of one line.
Polygon slot(double x0, double y0, double x1, double y1, int m) {
    Polygon p;
    for (int k = 0; k <= m; k++) p.push_back({x0 + (x1 - x0) * k / m, y0});
    for (int k = 0; k <= m; k++) p.push_back({x1 - (x1 - x0) * k / m, y1});
    return p;
}

double area(const Polygon &p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); i++) {
        const auto &u = p[i], &w = p[(i + 1) % p.size()];
        a += u[0] * w[1] - u[1] * w[0];
    }
    return a / 2;
}

// Connected parts (through shared edges) and Euler characteristic of a triangle mesh.
struct Topology {
    size_t parts = 0;
    long euler = 0;
};

Topology topology(const MeshGL64 &m) {
    const size_t nt = m.NumTri();
    std::map<std::pair<uint64_t, uint64_t>, std::vector<uint32_t>> edges;
    std::set<uint64_t> verts;
    for (uint32_t t = 0; t < nt; t++)
        for (int k = 0; k < 3; k++) {
            const uint64_t a = m.triVerts[3 * t + k], b = m.triVerts[3 * t + (k + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back(t);
            verts.insert(a);
        }
    std::vector<uint32_t> rep(nt);
    std::iota(rep.begin(), rep.end(), 0);
    auto find = [&](uint32_t t) {
        while (rep[t] != t) t = rep[t] = rep[rep[t]];
        return t;
    };
    for (const auto &[e, ts] : edges)
        for (uint32_t t : ts) rep[find(t)] = find(ts[0]);
    Topology out;
    for (uint32_t t = 0; t < nt; t++) out.parts += find(t) == t;
    out.euler = (long)verts.size() - (long)edges.size() + (long)nt;
    return out;
}

struct Case {
    const char *name;
    std::vector<Polygon> holes;
    // Holes that touch join into one through the plate: the number of holes the difference has,
    // and whether CGAL can take the holes as one operand.
    int through_holes;
    bool cgal;
    // Pieces of the plate that holes touching all round cut off from the rest.
    int islands = 0;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"two diamonds in a row", {ngon(5, 5, 0.5, 4), ngon(8, 5, 0.5, 4)}, 2, true});
    {
        Case c{"row of squares", {}, 4, true};
        for (int i = 0; i < 4; i++) c.holes.push_back(ngon(1.5 + 2 * i, 5, 0.7, 4, M_PI / 4));
        out.push_back(c);
    }
    {
        Case c{"grid of squares", {}, 16, true};
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) c.holes.push_back(slot(1 + 2.2 * i, 1.5 + 2 * j, 2 + 2.2 * i, 2.5 + 2 * j, 1));
        out.push_back(c);
    }
    {
        Case c{"row of hexagons", {}, 5, true};
        for (int i = 0; i < 5; i++) c.holes.push_back(ngon(1 + 2 * i, 3, 0.75, 6));
        out.push_back(c);
    }
    {
        // Every other column half a row up: corners line up along columns and across rows.
        Case c{"grid of hexagons in offset rows", {}, 20, true};
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 4; j++) c.holes.push_back(ngon(1.2 + 1.8 * i, 1.5 + 2 * j + (i % 2) * 0.75, 0.7, 6));
        out.push_back(c);
    }
    {
        Case c{"grid of 32-gons", {}, 25, true};
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) c.holes.push_back(ngon(1 + 2 * i, 1 + 2 * j, 0.6, 32));
        out.push_back(c);
    }
    {
        Case c{"slots with collinear sides", {}, 4, true};
        for (int j = 0; j < 4; j++) c.holes.push_back(slot(2, 1.5 + 2 * j, 8, 2 + 2 * j, 24));
        out.push_back(c);
    }
    {
        Case c{"diamonds touching at corners", {}, 1, false};
        for (int i = 0; i < 4; i++) c.holes.push_back(ngon(3 + i, 5.25, 0.5, 4));
        out.push_back(c);
    }
    {
        Case c{"hexagons touching at corners", {}, 1, false};
        for (int i = 0; i < 3; i++) c.holes.push_back(ngon(2.5 + i, 6.5, 0.5, 6));
        out.push_back(c);
    }
    {
        Case c{"32-gons touching at corners", {}, 1, false};
        for (int i = 0; i < 4; i++) c.holes.push_back(ngon(2 + 2 * i, 5, 1, 32));
        out.push_back(c);
    }
    {
        // A 3 x 3 grid touching across rows and columns: each four round a piece of the plate.
        Case c{"grid of diamonds touching at corners", {}, 1, false, 4};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) c.holes.push_back(ngon(3.5 + i, 3.5 + j, 0.5, 4));
        out.push_back(c);
    }
    {
        // The points where the holes touch on the plate's diagonal lie on its faces' shared edge.
        Case c{"grid of 32-gons touching at corners", {}, 1, false, 4};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) c.holes.push_back(ngon(2.5 + 2 * i, 2.5 + 2 * j, 1, 32));
        out.push_back(c);
    }
    {
        Case c{"squares touching on the face's diagonal", {}, 1, false};
        for (int i = 0; i < 3; i++) c.holes.push_back(slot(3 + i, 3 + i, 4 + i, 4 + i, 1));
        out.push_back(c);
    }
    return out;
}

}  // namespace

// The plate [0, 10] x [0, 10] x [0, 1] with the holes, each a prism from z = -1 to 2.
TEST(MeshBoolHoles, PlatesWithRowsAndGridsOfHoles) {
    const MeshGL64 plate = box({0, 0, 0}, {10, 10, 1});
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<MeshGL64> prisms;
        double holes_area = 0;
        for (const Polygon &p : c.holes) {
            prisms.push_back(prism(p, -1, 2));
            holes_area += area(p);
        }
        const MeshGL64 holes = joined(prisms);
        const Manifold a(plate), b(holes);
        ASSERT_EQ(b.Status(), Error::NoError);
        const int n = (int)c.holes.size();
        struct Op {
            const char *name;
            OpType op;
            double volume;
            Topology topo;
        };
        const Op ops[] = {
            {"union", OpType::Add, 100 + 2 * holes_area, {1, 2}},
            {"difference", OpType::Subtract, 100 - holes_area,
             {1 + (size_t)c.islands, 2 - 2 * c.through_holes + 2 * c.islands}},
            {"intersection", OpType::Intersect, holes_area, {(size_t)n, 2 * n}},
        };
        for (const Op &op : ops) {
            SCOPED_TRACE(op.name);
            const Manifold r = a.Boolean(b, op.op);
            const double before = r.Volume();
            EXPECT_EQ(r.Status(), Error::NoError);
            if (r.Status() != Error::NoError) continue;
            EXPECT_EQ(r.Volume(), before);
            EXPECT_NEAR(r.Volume(), op.volume, 1e-9);
            // The status kept from the boolean is the full check's, crossings included.
            EXPECT_EQ(r.FullCheck(), Error::NoError);
            const MeshGL64 m = r.GetMeshGL64();
            const Topology t = topology(m);
            EXPECT_EQ(t.parts, op.topo.parts);
            EXPECT_EQ(t.euler, op.topo.euler);
            if (c.cgal) {
                double want = 0;
                ASSERT_TRUE(mesh_bool_cgal::cgal_volume(plate, holes, op.op, want));
                EXPECT_NEAR(r.Volume(), want, 1e-9);
            }
        }
    }
}
