#pragma once
// The filters of the FASTGEN4 plug-in.

#include <conv/gcv.h>

extern const gcv_filter gcv_conv_fastgen4_read;
extern const gcv_filter gcv_conv_fastgen4_write;
