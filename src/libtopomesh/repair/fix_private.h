#pragma once
// Shared by the shell decomposition and the normal repair: a read-only test that a shell would
// come out of nmg_decompose_shell in one piece.

#include <topomesh/nmg.h>

namespace nmg_fix {

// True when decomposing s (or a copy of it) certainly gives one shell: every face has an OT_SAME
// use and at most one outer loop, so no face would be split first, and flooding from the first
// face across edges of fewer than three faces reaches every face. False otherwise, including
// when s has no faces.
bool shell_is_one_piece(struct shell *s);

}  // namespace nmg_fix
