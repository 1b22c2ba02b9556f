#pragma once
// Helpers shared by the evaluators of the library (and, header-only, by its plug-ins).

#include <conv/gcv.h>
#include <zu/hook.h>
#include <zu/log.h>

union tree;

// Runs fn(data) under the calling worker's recovery point; false when a zu_bomb inside jumped
// back. The recovery point in force before the call is restored.
bool gcv_recovering(void (*fn)(void *), void *data);

// A new empty tree node (OP_NOP).
union tree *gcv_new_nop_tree();

inline int gcv_discard_message(void *, void *) {
    return 0;
}

// While it lives, log messages are held back unless the run's options ask for verbose or
// debugging output: what the tessellation and evaluation code beneath prints is for developers.
// A fatal error's own text still reaches standard error through zu_bomb.
class HeldBackLog {
  public:
    explicit HeldBackLog(const gcv_opts *opts)
        : active_(opts && opts->verbosity_level == 0 && opts->debug_mode == 0) {
        if (!active_) return;
        zu_hook_list_init(&saved_);
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(gcv_discard_message, nullptr);
    }
    ~HeldBackLog() {
        if (!active_) return;
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    HeldBackLog(const HeldBackLog &) = delete;
    HeldBackLog &operator=(const HeldBackLog &) = delete;
    bool active() const { return active_; }

  private:
    bool active_;
    zu_hook_list saved_{};
};
