#pragma once
// Everything of the toolkit in one include.
#include <brepkit/array.h>
#include <brepkit/bounding_box.h>
#include <brepkit/conic.h>
#include <brepkit/defines.h>
#include <brepkit/interval.h>
#include <brepkit/line.h>
#include <brepkit/numeric.h>
#include <brepkit/plane.h>
#include <brepkit/point.h>
#include <brepkit/shapes.h>
#include <brepkit/text_log.h>
#include <brepkit/text_string.h>
#include <brepkit/xform.h>
