#pragma once
// Umbrella header of the image library.
#include <icv/anim.h>
#include <icv/codecs.h>
#include <icv/diff.h>
#include <icv/filter.h>
#include <icv/image.h>
#include <icv/io.h>
#include <icv/ops.h>
#include <icv/stats.h>
