#pragma once
// Test helper: collects everything logged while it lives; other log hooks are set aside meanwhile.

#include <zu/hook.h>
#include <zu/log.h>

#include <string>

class LogCapture {
  public:
    LogCapture() {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &text_);
    }
    ~LogCapture() {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

  private:
    static int collect(void *client_data, void *data) {
        static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
        return 0;
    }

    zu_hook_list saved_ = {0, 0, nullptr};
    std::string text_;
};
