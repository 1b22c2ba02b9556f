#pragma once
// The NMG editor: its edit command codes and its per-context state.

#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct edgeuse;
struct faceuse;
struct loopuse;
struct shell;
struct vertex;

#define ECMD_NMG_EPICK 11019
#define ECMD_NMG_EMOVE 11020
#define ECMD_NMG_EDEBUG 11021
#define ECMD_NMG_ENEXT 11022
#define ECMD_NMG_EPREV 11023
#define ECMD_NMG_ERADIAL 11024
#define ECMD_NMG_ESPLIT 11025
#define ECMD_NMG_EDELETE 11026
#define ECMD_NMG_LEXTRU 11027
#define ECMD_NMG_VPICK 11028
#define ECMD_NMG_VMOVE 11029
#define ECMD_NMG_FPICK 11030
#define ECMD_NMG_FMOVE 11031
#define ECMD_NMG_LEXTRU_DIR 11032

struct rt_nmg_edit {
    struct edgeuse *es_eu;   // the selected edgeuse, or null
    struct loopuse *lu_copy; // copy of the wire loop to extrude, in a model of its own, or null
    plane_t lu_plane;        // plane of that wire loop
    struct shell *es_s;      // the shell that receives the extruded solid
    point_t lu_keypoint;     // vertex of the loop's first edgeuse: the extrusion starts there
    struct vertex *es_v;     // the selected vertex, or null
    struct faceuse *es_fu;   // the selected OT_SAME faceuse, or null
};

ZU_EXTERN_C_END
