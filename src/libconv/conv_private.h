#pragma once
// Helpers shared by the evaluators of the library.

union tree;

// Runs fn(data) under the calling worker's recovery point; false when a zu_bomb inside jumped
// back. The recovery point in force before the call is restored.
bool gcv_recovering(void (*fn)(void *), void *data);

// A new empty tree node (OP_NOP).
union tree *gcv_new_nop_tree();
