#pragma once
// Umbrella header of the geometry-algorithms library.
#include <zg/tol.h>
#include <zg/plane.h>
#include <zg/tri.h>
#include <zg/box.h>
#include <zg/obr.h>
#include <zg/coplanar.h>
#include <zg/polygon.h>
#include <zg/hull.h>
#include <zg/remesh.h>
#include <zg/ball_pivot.h>
#include <zg/polygon_op.h>
#include <zg/trimesh.h>
#include <zg/vert_tree.h>
#include <zg/spsr.h>
