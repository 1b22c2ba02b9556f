#pragma once
// Shared between the BoT preparation and ray-intersection sources.

// Releases the calling thread's hit storage of the BoT shot, when it has any.
void bot_release_thread_hits();
