#pragma once
// The member walk shared by the matrix push commands.

#include <functional>

#include <geocmd/defines.h>

union tree;

/// Calls f with every database leaf of a stored tree in tree order: union, intersection,
/// subtraction and exclusive-or nodes left operand first, a NOT node through its one child. Any
/// other node kind (never found in a stored tree) logs "<walker>: unrecognized operator %d\n"
/// and ends the run with "<walker>: unrecognized operator\n".
GED_EXPORT void _ged_push_tree_leaves(union tree *tp, const char *walker,
                                      const std::function<void(union tree *)> &f);
