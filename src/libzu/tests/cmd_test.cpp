// Command tables: dispatch by name and the log line for an unknown name.

#include <gtest/gtest.h>
#include <zu/cmd.h>
#include <zu/hook.h>
#include <zu/log.h>

#include <string>

#include "log_capture.h"

namespace {

// Takes data as the test's trace string and records argv[1] and argc, so it must be called with at
// least two arguments. The return values 11 and 22 tell the handlers apart.
int cmd_first(void *data, int argc, const char **argv) {
    *static_cast<std::string *>(data) +=
        std::string("first:") + argv[1] + ":" + std::to_string(argc);
    return 11;
}

int cmd_second(void *data, int, const char **) {
    *static_cast<std::string *>(data) += "second";
    return 22;
}

// The null row ends the table. Dispatch stops at the first matching name, so the third row cannot
// be reached, yet the unknown-command message still lists it.
const zu_cmdtab kTable[] = {
    {"first", cmd_first},
    {"second", cmd_second},
    {"first", cmd_second},  // shadowed by the earlier entry
    {nullptr, nullptr},
};

TEST(Cmdtab, Dispatch) {
    const char *argv[] = {"prog", "first", "x"};
    std::string trace;
    int result = 0;
    // The zero says that a handler was found; the handler's own 11 travels separately through
    // result, which may be null when the caller does not want it.
    EXPECT_EQ(zu_cmd(kTable, 3, argv, 1, &trace, &result), 0);
    EXPECT_EQ(result, 11);
    EXPECT_EQ(trace, "first:first:3") << "the handler sees the whole vector";

    const char *argv2[] = {"second"};
    EXPECT_EQ(zu_cmd(kTable, 1, argv2, 0, &trace, nullptr), 0);
    EXPECT_EQ(trace, "first:first:3second");

    EXPECT_EQ(zu_cmd_valid(kTable, "second"), 0);
    EXPECT_EQ(zu_cmd_valid(kTable, "third"), 1);
    EXPECT_EQ(zu_cmd_valid(nullptr, "first"), 1);
    EXPECT_EQ(zu_cmd_valid(kTable, nullptr), 1);
}

TEST(Cmdtab, UnknownCommand) {
    const char *argv[] = {"bogus"};
    const zu_cmdtab empty[] = {{nullptr, nullptr}};
    LogCapture log;
    int result = -5;
    EXPECT_EQ(zu_cmd(kTable, 1, argv, 1, nullptr, &result), 1) << "index equal to argc";
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(zu_cmd(kTable, 1, argv, 0, nullptr, &result), 1);
    // Neither failed call wrote to result, so a caller's initial value survives.
    EXPECT_EQ(result, -5);
    EXPECT_EQ(log.text(), "unknown command: bogus; must be one of:  first second first\n");
    log.clear();
    EXPECT_EQ(zu_cmd(empty, 1, argv, 0, nullptr, nullptr), 1);
    // Each listed name brings its own leading space, so an empty table leaves just the one after
    // the colon.
    EXPECT_EQ(log.text(), "unknown command: bogus; must be one of: \n");
}

}  // namespace
