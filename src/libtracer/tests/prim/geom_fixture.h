#pragma once
// Test helpers for the drawing and tessellation slots of primitives, in one namespace: the
// vector-list commands, views and mesh survey of mesh_survey.h, and tessellation through a row
// with a chosen distance tolerance.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zg/tol.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "../../../libzu/tests/log_capture.h"
#include "mesh_survey.h"

namespace geom_fixture {

using ::Cmd;
using ::commands;
using ::make_view;
using ::Mesh;
using ::survey;
using ::VList;

// The result of a tessellation, what it logged and, on success, the survey.
struct Tessellated {
    int ret = 0;
    Mesh mesh;
    std::string log;
};

// Tessellates the object of `ip` through its row with the tolerances given (distance `dist`);
// the result, the log and, on success, the survey.
inline Tessellated tessellate_ip(rt_db_internal *ip, double abs = 0, double rel = 0,
                                 double norm = 0, double dist = 0.0005) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs;
    ttol.rel = rel;
    ttol.norm = norm;
    zn_tol tol = ZN_TOL_INIT_STD;
    tol.dist = dist;
    tol.dist_sq = dist * dist;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    Tessellated out;
    {
        LogCapture log;
        out.ret = ip->idb_functab->ft_tessellate(&r, m, ip, &ttol, &tol);
        out.log = log.text();
    }
    if (out.ret == 0) out.mesh = survey(r);
    nmg_km(m);
    return out;
}

inline std::multiset<int> faces(std::initializer_list<std::pair<int, int>> counts) {
    std::multiset<int> out;
    for (auto [size, n] : counts)
        for (int i = 0; i < n; i++) out.insert(size);
    return out;
}

}  // namespace geom_fixture
