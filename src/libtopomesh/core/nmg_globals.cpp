// Library-wide state of the NMG code: the debug flag word and the debug-display settings.
// The display settings are read by the plotting and classification code of the whole library,
// so they are defined here beside the debug word, each with its starting value.
#include <topomesh/nmg.h>

uint32_t nmg_debug = 0;
double nmg_eue_dist = 0.05;
void (*nmg_vlblock_anim_upcall)(struct zv_vlblock *vbp, int delay, int flag) = nullptr;
void (*nmg_kedra_debug_display_hack)(void) = nullptr;
