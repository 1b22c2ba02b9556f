#pragma once
// Umbrella header of the image library.
#include <icv/codecs.h>
#include <icv/diff.h>
#include <icv/image.h>
#include <icv/io.h>
