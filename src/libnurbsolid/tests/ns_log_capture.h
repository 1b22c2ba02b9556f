#pragma once
// Collects what the library writes to the log while it lives.
#include <zu/log.h>

#include <string>

namespace ns_test {

class LogCapture {
public:
    LogCapture() { zu_log_add_hook(&LogCapture::hook, this); }
    ~LogCapture() { zu_log_delete_hook(&LogCapture::hook, this); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

private:
    static int hook(void *client, void *data) {
        static_cast<LogCapture *>(client)->text_ += static_cast<const char *>(data);
        return 0;
    }
    std::string text_;
};

}  // namespace ns_test
