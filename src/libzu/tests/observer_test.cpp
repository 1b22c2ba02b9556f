// Observer lists: the attach, detach and show sub-commands and notification.

#include <gtest/gtest.h>
#include <zu/log.h>
#include <zu/observer.h>

#include <string>
#include <vector>

namespace {

// Collects zu_log output while alive.
class ObserverLogCapture {
  public:
    // The hook is found again by function and client pointer together, so two captures alive at
    // once don't remove each other.
    ObserverLogCapture() { zu_log_add_hook(&ObserverLogCapture::hook, this); }
    ~ObserverLogCapture() { zu_log_delete_hook(&ObserverLogCapture::hook, this); }
    std::string text;

  private:
    static int hook(void *client, void *data) {
        static_cast<ObserverLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

// Each test starts with an empty list of its own, and what it attaches is freed in TearDown even
// after a failed assertion.
class Observer : public testing::Test {
  protected:
    void TearDown() override { zu_observer_free(&list_); }

    // The count includes the sub-command itself, and no null entry follows the last argument.
    int run(std::vector<const char *> argv) {
        return zu_observer_cmd(&list_, (int)argv.size(), argv.data());
    }

    // Stands in for the command runner: it copies each command into the vector passed as context,
    // so the order of notification can be compared.
    static int collect(void *context, const char *cmd) {
        static_cast<std::vector<std::string> *>(context)->push_back(cmd);
        return 0;
    }

    std::vector<std::string> notify(const char *self) {
        std::vector<std::string> got;
        zu_observer_notify(&got, &list_, self, collect);
        return got;
    }

    // The listing goes to the log and is not returned, so it is captured and compared as text.
    std::string show() {
        ObserverLogCapture cap;
        EXPECT_EQ(run({"show"}), 0);
        return cap.text;
    }

    // All zeros is a valid empty list; the first attach allocates the storage.
    struct zu_observer_list list_ = {0, 0, nullptr};
};

TEST_F(Observer, AttachAndNotify) {
    EXPECT_EQ(run({"attach", "a", "redraw"}), 0);
    EXPECT_EQ(notify("dm0"), (std::vector<std::string>{"redraw"}));
    EXPECT_EQ(run({"attach", "b"}), 0);
    // An observer without a command gets a default built from its own name and the notifier's: "b
    // update dm0".
    EXPECT_EQ(notify("dm0"), (std::vector<std::string>{"redraw", "b update dm0"}));

    // Attaching again edits the entry in place.
    EXPECT_EQ(run({"attach", "b", "other"}), 0);
    // Leaving out the command clears the old one, so a goes back to the default, which show prints
    // as nothing after the dash.
    EXPECT_EQ(run({"attach", "a"}), 0);
    EXPECT_EQ(list_.size, 2u);
    EXPECT_EQ(show(), "a - \nb - other\n");
    EXPECT_EQ(notify("dm1"), (std::vector<std::string>{"a update dm1", "other"}));
}

TEST_F(Observer, GrowsAndKeepsOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 9; i++) names.push_back("o" + std::to_string(i));
    for (const std::string &n : names) EXPECT_EQ(run({"attach", n.c_str()}), 0);
    EXPECT_EQ(list_.size, 9u);
    // The first attach makes room for 8 entries, and the ninth doubles that to 16.
    EXPECT_EQ(list_.capacity, 16u);
    std::string want;
    for (const std::string &n : names) want += n + " - \n";
    EXPECT_EQ(show(), want);

    zu_observer_free(&list_);
    EXPECT_EQ(list_.size, 0u);
    EXPECT_EQ(list_.capacity, 0u);
    EXPECT_EQ(list_.observers, nullptr);
    // A freed list is back in its empty state and can be used again at once, starting with room
    // for 8.
    EXPECT_EQ(run({"attach", "z"}), 0);
    EXPECT_EQ(list_.capacity, 8u);
}

TEST_F(Observer, Detach) {
    for (const char *n : {"a", "b", "c"}) run({"attach", n, n});
    EXPECT_EQ(run({"detach", "a"}), 0);
    // The entries behind the removed one move up in order, each keeping its own command.
    EXPECT_EQ(show(), "b - b\nc - c\n");
    ObserverLogCapture cap;
    EXPECT_EQ(run({"detach", "zz"}), 1);
    EXPECT_EQ(cap.text, "detach: zz not found");
    EXPECT_EQ(list_.size, 2u);
}

// Every bad call must return 1, log its message and leave the one attached entry alone, which the
// final listing confirms.
TEST_F(Observer, BadCallsChangeNothing) {
    run({"attach", "keep", "cmd"});
    struct Case {
        const char *name;
        std::vector<const char *> argv;
        const char *log;
    };
    const Case cases[] = {
        {"attach with four entries",
         {"attach", "a", "b", "c"},
         "ERROR: expecting only three arguments\n"},
        {"attach with no name", {"attach"}, "ERROR: expecting only three arguments\n"},
        {"detach with no name", {"detach"}, "ERROR: expecting two arguments\n"},
        {"show with two entries", {"show", "x"}, "ERROR: expecting only one argument\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObserverLogCapture cap;
        EXPECT_EQ(run(c.argv), 1);
        EXPECT_EQ(cap.text, c.log);
    }
    {
        ObserverLogCapture cap;
        EXPECT_EQ(run({"frob"}), 1);
        // Searches for the two messages separately, since an unknown sub-command logs more than
        // one.
        EXPECT_NE(cap.text.find("unknown command: frob"), std::string::npos) << cap.text;
        EXPECT_NE(cap.text.find("ERROR: 'frob' command not found\n"), std::string::npos);
    }
    EXPECT_EQ(show(), "keep - cmd\n");
}

TEST_F(Observer, NotifyWithoutCallbackOrEntries) {
    EXPECT_TRUE(notify("dm0").empty());
    run({"attach", "a"});
    // With an entry attached, a null callback must be noticed before it is called; the list stays
    // as it was.
    zu_observer_notify(nullptr, &list_, "dm0", nullptr);
    EXPECT_EQ(list_.size, 1u);
}

}  // namespace
