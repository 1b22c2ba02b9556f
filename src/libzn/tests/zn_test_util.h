#pragma once
// Helpers shared by the numerics tests: log capture and matrix comparison.
#include <gtest/gtest.h>

#include <string>

#include <zn/defines.h>
#include <zu/log.h>

// Collects everything logged through zu_log while it lives.
class LogCapture {
public:
    LogCapture() { zu_log_add_hook(&LogCapture::hook, this); }
    ~LogCapture() { zu_log_delete_hook(&LogCapture::hook, this); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::string &text() const { return text_; }

private:
    static int hook(void *client, void *data)
    {
        static_cast<LogCapture *>(client)->text_ += static_cast<const char *>(data);
        return 0;
    }
    std::string text_;
};

// Expects every element of a and b to agree within tol.
inline void expect_mat_near(const fastf_t *a, const fastf_t *b, double tol)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// Expects the three components of a and b to agree within tol.
inline void expect_vec_near(const fastf_t *a, const fastf_t *b, double tol)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}
