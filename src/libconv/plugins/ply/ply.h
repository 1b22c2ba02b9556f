#pragma once
// The filters of the PLY plug-in.

#include <conv/gcv.h>

extern const gcv_filter gcv_conv_ply_read;
extern const gcv_filter gcv_conv_ply_write;
