#pragma once
// The pipe editor: its edit command codes and its per-context state.

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct wdb_pipe_pnt;

#define ECMD_PIPE_SELECT_POINT 15028
#define ECMD_PIPE_SPLIT_SEGMENT 15029
#define ECMD_PIPE_APPEND_POINT 15030
#define ECMD_PIPE_PREPEND_POINT 15031
#define ECMD_PIPE_DELETE_POINT 15032
#define ECMD_PIPE_MOVE_POINT 15033
#define ECMD_PIPE_NEXT_POINT 15062
#define ECMD_PIPE_PREV_POINT 15063
#define ECMD_PIPE_SET_POINT_OD 15065
#define ECMD_PIPE_SET_POINT_ID 15066
#define ECMD_PIPE_SET_OD 15067
#define ECMD_PIPE_SET_ID 15068
#define ECMD_PIPE_SET_POINT_BEND 15073
#define ECMD_PIPE_SET_BEND 15074

struct rt_pipe_edit {
    struct wdb_pipe_pnt *es_pipe_pnt;  // the selected point, or null
};

ZU_EXTERN_C_END
