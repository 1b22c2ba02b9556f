// The tessellation driver: on the first call it copies the B-rep and sets up and refines the
// boundary shared by all faces; on every call it meshes and repairs the requested faces and, when
// every face was meshed, checks that the assembled mesh is a closed solid.
#include <nurbsolid/cdt.h>
#include <nurbsolid/cdt_repair.h>
#include <zu/log.h>

#include "cdt_phases.h"

extern "C" int ON_Brep_CDT_Tessellate(ON_Brep_CDT_Context *s, int face_cnt, int *faces) {
    // A state without a B-rep has nothing to tessellate
    if (!s || !s->source_brep) return -1;
    {
        const ON_Brep *brep = s->source_brep;

        // Validity note: an invalid B-rep is still tessellated
        {
            ON_wString discarded;
            ON_TextLog log(discarded);
            if (!brep->IsValid(&log)) zu_log("brep is NOT valid, cannot produce watertight mesh\n");
        }

        // Every edge must join exactly two trims
        for (int e = 0; e < brep->m_E.Count(); e++) {
            const int trims = brep->m_E[e].TrimCount();
            if (trims != 2) {
                zu_log("Edge %d trim count: %d - can't (yet) do watertight meshing\n", e, trims);
                return -1;
            }
        }

        // The working copy, shrunk to the trimmed extents
        if (!s->work_brep) {
            ON_Brep *copy = brep->Duplicate();
            copy->ShrinkSurfaces();
            s->work_brep = copy;
        }

        // The boundary of all faces, once per state
        if (s->owned_points->empty()) {
            if (!cdt_boundary_setup(s)) return -1;
            cdt_boundary_refine(s);
        }

        // Mesh the selected faces
        const int face_total = s->work_brep->m_F.Count();
        const bool listed = face_cnt != 0 && faces != nullptr;
        const int n = listed ? face_cnt : face_total;
        if (n < 1) return -1;
        int succeeded = 0, failed = 0;
        for (int i = 0; i < n; i++) {
            const int f = listed ? faces[i] : i;
            if (f < 0 || f >= face_total) continue;
            sinfo_tol_calc(s, f);
            FaceMesh &fmesh = cdt_face_mesh(s, f);
            fmesh.state = s;
            fmesh.name = s->object_name;
            fmesh.face_id = f;
            fmesh.m_bRev = s->work_brep->m_F[f].m_bRev;
            fmesh.brep = s->work_brep;
            if (!face_mesh_cdt(s, fmesh)) {
                zu_log("Face %d: initial CDT (fmesh->cdt) FAILED\n", f);
                failed++;
                continue;
            }
            fmesh.boundary_edges_stale = true;
            boundary_edges_update(fmesh);
            if (repair(fmesh)) {
                succeeded++;
            } else {
                zu_log("Face %d: repair FAILED!\n", f);
                failed++;
            }
        }

        if (failed || !succeeded || succeeded < face_total) return succeeded ? 1 : -1;
        const int solid = cdt_mesh_solidity_check(s);
        return solid < 0 ? -1 : (solid ? 1 : 0);
    }
}
