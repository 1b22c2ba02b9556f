#pragma once
// What the display back-ends' tests capture: text logged through zu_log while it lives.

#include <zu/log.h>

#include <string>

namespace backend_test {

class LogCapture {
  public:
    LogCapture() { zu_log_add_hook(hook, this); }
    ~LogCapture() { zu_log_delete_hook(hook, this); }
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

  private:
    static int hook(void *self, void *data) {
        static_cast<LogCapture *>(self)->text_ += static_cast<const char *>(data);
        return 0;
    }
    std::string text_;
};

}  // namespace backend_test
