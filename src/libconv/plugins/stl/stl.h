#pragma once
// The filters of the STL plug-in.

#include <conv/gcv.h>

extern const gcv_filter gcv_conv_stl_read;
extern const gcv_filter gcv_conv_stl_write;
