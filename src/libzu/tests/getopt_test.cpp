// The single-letter option scanner.

#include <gtest/gtest.h>
#include <zu/getopt.h>

#include <string>
#include <vector>

namespace {

// Drives zu_getopt over small argument vectors and checks the letters, arguments, stop index and
// messages it produces. The table test feeds its rows through scan, which loops until -1 and
// records steps, then expect_steps compares them with the row. The other two tests call the
// scanner directly, because they need messages switched off or a scan left half way. The scanner
// talks through the globals zu_optind, zu_opterr, zu_optarg and zu_optopt, so a test must set
// zu_optind back to 1 before it starts on a new vector.
struct Step {
    int c;
    const char *arg;  // expected zu_optarg, or null
};

// Runs zu_getopt to the end over args; returns the steps and the final zu_optind.
std::vector<Step> scan(std::vector<const char *> args, const char *optstring, int *final_index,
                       std::string *err = nullptr) {
    // Index 1 steps over the program name; without this reset a scan would go on from wherever the
    // previous one stopped.
    zu_optind = 1;
    zu_opterr = 1;
    std::vector<char *> argv;
    for (const char *a : args) argv.push_back(const_cast<char *>(a));
    // The closing null is not counted in the argc passed below, which is args.size().
    argv.push_back(nullptr);
    std::vector<Step> out;
    testing::internal::CaptureStderr();
    // The bound of 32 calls turns a scanner that never returns -1 into a step-count mismatch
    // instead of a hang.
    for (int guard = 0; guard < 32; ++guard) {
        int c = zu_getopt(static_cast<int>(args.size()), argv.data(), optstring);
        if (c == -1) break;
        // Only the pointer is kept. The arguments are string literals, so it stays readable after
        // argv is gone.
        out.push_back({c, zu_optarg});
    }
    std::string captured = testing::internal::GetCapturedStderr();
    if (err) *err = captured;
    *final_index = zu_optind;
    return out;
}

// The ASSERT leaves only this function, so the caller still checks the index and messages. It also
// keeps the loop from reading past the end of got.
void expect_steps(const std::vector<Step> &got, const std::vector<Step> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].c, want[i].c);
        if (want[i].arg)
            EXPECT_STREQ(got[i].arg, want[i].arg);
        else
            EXPECT_EQ(got[i].arg, nullptr);
    }
}

TEST(Getopt, Scans) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        const char *optstring;
        std::vector<Step> steps;
        int final_index;
        const char *err;
    };
    // In the first row -b takes "x", but -c has an optional argument and "-a" is a known option,
    // so c gets null and a follows; the index ends at 5. In the second row d is not in the option
    // string, so "-d" becomes the argument of c.
    const Case cases[] = {
        {"group, argument, optional argument before a known option",
         {"prog", "-ab", "x", "-c", "-a"}, "ab:c::",
         {{'a', nullptr}, {'b', "x"}, {'c', nullptr}, {'a', nullptr}}, 5, ""},
        {"an unknown option may be an argument", {"prog", "-c", "-d"}, "ab:c::", {{'c', "-d"}}, 3, ""},
        {"attached arguments", {"prog", "-bval", "-cval", "rest"}, "ab:c::",
         {{'b', "val"}, {'c', "val"}}, 3, ""},
        {"--word ends the scan and is consumed", {"prog", "-a", "--verbose", "-a"}, "a",
         {{'a', nullptr}}, 3, ""},
        {"- alone ends the scan unconsumed", {"prog", "-", "-a"}, "a", {}, 1, ""},
        {"a plain word ends the scan", {"prog", "word", "-a"}, "a", {}, 1, ""},
        {"an illegal letter skips the rest of its group", {"prog", "-xa", "-a"}, "a",
         {{'?', nullptr}, {'a', nullptr}}, 3, "prog: illegal option -- x\n"},
        {"a colon is never an option", {"prog", "-:"}, "a:", {{'?', nullptr}}, 2,
         "prog: illegal option -- :\n"},
        {"missing argument at the end", {"prog", "-b"}, "b:", {{'?', nullptr}}, 2,
         "prog: option requires an argument -- b\n"},
        {"missing argument before a known option", {"prog", "-b", "-a"}, "ab:",
         {{'?', nullptr}, {'a', nullptr}}, 3, "prog: option requires an argument -- b\n"},
        {"- alone is not an argument", {"prog", "-b", "-"}, "b:", {{'?', nullptr}}, 2,
         "prog: option requires an argument -- b\n"},
        {"a leading colon changes nothing", {"prog", "-b"}, ":b:", {{'?', nullptr}}, 2,
         "prog: option requires an argument -- b\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int final_index = 0;
        std::string err;
        expect_steps(scan(c.args, c.optstring, &final_index, &err), c.steps);
        EXPECT_EQ(final_index, c.final_index);
        EXPECT_EQ(err, c.err);
    }
}

TEST(Getopt, QuietAndOptopt) {
    char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("-z"), nullptr};
    zu_optind = 1;
    // With zu_opterr at 0 the message is dropped, but the '?' result and the letter in zu_optopt
    // remain.
    zu_opterr = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zu_getopt(2, argv, "a"), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(zu_optopt, 'z');
    EXPECT_EQ(zu_getopt(2, argv, "a"), -1);
    // Both globals are put back because later scans in the same process share them.
    zu_opterr = 1;
    zu_optind = 1;
}

// A caller that stops after a flag ending its element and releases its vector can scan a new
// vector: the scanner keeps no pointer into the old one (the sanitizer build catches a stale one).
TEST(Getopt, StoppingAfterAFlagKeepsNoPointerIntoTheVector) {
    auto *first = new std::vector<std::string>{"prog", "-h", "rest"};
    std::vector<char *> argv1;
    for (std::string &a : *first) argv1.push_back(a.data());
    argv1.push_back(nullptr);
    zu_optind = 1;
    // The h ends its element and "rest" is still unread, so the scan stops here without having
    // returned -1.
    EXPECT_EQ(zu_getopt(3, argv1.data(), "hw:"), 'h');
    delete first;

    std::vector<std::string> second = {"prog", "-w", "7"};
    std::vector<char *> argv2;
    for (std::string &a : second) argv2.push_back(a.data());
    argv2.push_back(nullptr);
    // Setting the index is the only reset a caller makes between two vectors.
    zu_optind = 1;
    EXPECT_EQ(zu_getopt(3, argv2.data(), "hw:"), 'w');
    EXPECT_STREQ(zu_optarg, "7");
    EXPECT_EQ(zu_getopt(3, argv2.data(), "hw:"), -1);
    zu_optind = 1;
}

}  // namespace
