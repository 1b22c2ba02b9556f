#pragma once
// Editing of BoTs (triangle meshes): the command codes, the per-primitive selection state and
// the callback keys through which the editor hands settings to its host.

// Edit commands of the BoT editor (edflag values).
#define ECMD_BOT_PICKV 30061
#define ECMD_BOT_PICKE 30062
#define ECMD_BOT_PICKT 30063
#define ECMD_BOT_MOVEV 30064
#define ECMD_BOT_MOVEE 30065
#define ECMD_BOT_MOVET 30066
#define ECMD_BOT_MODE 30067
#define ECMD_BOT_ORIENT 30068
#define ECMD_BOT_THICK 30069
#define ECMD_BOT_FMODE 30070
#define ECMD_BOT_FDEL 30071
#define ECMD_BOT_FLAGS 30072
#define ECMD_BOT_MOVEV_LIST 30073
#define ECMD_BOT_ESPLIT 30074
#define ECMD_BOT_FSPLIT 30075
#define ECMD_BOT_VERTEX_FUSE 30076
#define ECMD_BOT_FACE_FUSE 30077

// Callback keys of the BoT editor are its command codes: 30063 several or no triangles under the
// mouse (their list in clbk_scratch), 30067 ask for the mode, 30068 the orientation, 30069 apply
// the thickness in e_para[0] (millimetres), 30070 ask for the face mode, 30072 the flags.

// The BoT editor's per-primitive state (prim_state): the selected vertex indices, (v, -1, -1) a
// vertex, (a, b, -1) an edge, (a, b, c) a triangle, (-1, -1, -1) nothing.
struct rt_bot_edit {
    int selection[3];
};
