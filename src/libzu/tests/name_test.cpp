// Name increments and text simplification.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zu/log.h>
#include <zu/name.h>
#include <zu/vls.h>

#include <string>

namespace {

// Collects zu_log output while alive.
class NameLogCapture {
  public:
    NameLogCapture() { zu_log_add_hook(&NameLogCapture::hook, this); }
    ~NameLogCapture() { zu_log_delete_hook(&NameLogCapture::hook, this); }
    std::string text;

  private:
    static int hook(void *client, void *data) {
        static_cast<NameLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

// Holds copies of everything a call produced, so the checks can run after the string and the log
// hook are gone.
struct IncrResult {
    int rc;
    std::string name;
    std::string log;
};

IncrResult incr(const char *start, const char *pattern, const char *spec,
                zu_vls_uniq_t test = nullptr, void *data = nullptr) {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, start);
    // Created after the string is set up, so only messages from the increment itself are
    // collected.
    NameLogCapture cap;
    int rc = zu_vls_incr(&v, pattern, spec, test, data);
    // The name is copied out before zu_vls_free releases the buffer that zu_vls_cstr points into.
    IncrResult r{rc, zu_vls_cstr(&v), cap.text};
    zu_vls_free(&v);
    return r;
}

TEST(NameIncr, Increments) {
    struct Case {
        const char *name;
        const char *start;
        const char *pattern;
        // The fields are width, initial value, maximum, step, separator and suffix, split by
        // colons. A maximum of 0 sets no limit and a step of 0 counts by one. With "3:5:0:1",
        // "box" has no number yet and takes the initial 5 itself, padded to "box005"; "box7" moves
        // on to "box008".
        const char *spec;
        // -2 reports a wrap and is not a plain failure: "key3" with a maximum of 3 passes it and
        // the name is still rewritten, to "key1".
        int rc;
        const char *want;
    };
    // The first group of the pattern marks the number. "[0-9]+" has no group, so "ab12" counts as
    // having no number and gets a 1 appended. Where alternatives compete, the longest match wins:
    // "(1|12)" takes 12 from "x12y" and gives 13. The separator is written before the new number
    // without looking at what is already there, hence "part--2".
    const Case cases[] = {
        {"no number", "part", nullptr, nullptr, 0, "part1"},
        {"carry grows the number", "part9", nullptr, nullptr, 0, "part10"},
        {"width kept", "part009", nullptr, nullptr, 0, "part010"},
        {"last number counts", "a12b3.c", nullptr, nullptr, 0, "a12b4.c"},
        {"dash is not a sign", "x-1", nullptr, nullptr, 0, "x-2"},
        {"separator", "part", nullptr, "0:0:0:0:-", 0, "part-1"},
        {"separator written again", "part-1", nullptr, "0:0:0:0:-", 0, "part--2"},
        {"separator and suffix", "s.3", nullptr, "0:0:0:0:_:x", 0, "s._4x"},
        {"empty fifth field, suffix", "s", nullptr, "0:0:0:0::]", 0, "s1]"},
        {"init and width", "box", nullptr, "3:5:0:1", 0, "box005"},
        {"above init", "box7", nullptr, "3:5:0:1", 0, "box008"},
        {"step 5", "n10", nullptr, "0:0:0:5", 0, "n15"},
        {"negative step counts down", "n10", nullptr, "0:0:0:-3", 0, "n7"},
        {"past max wraps to init", "key3", nullptr, "0:1:3:1", -2, "key1"},
        {"pattern without group", "ab12", "[0-9]+", nullptr, 0, "ab121"},
        {"own pattern picks first number", "v1.2", "^[a-z]*([0-9]+)", nullptr, 0, "v2.2"},
        {"longest of the alternatives", "x12y", "(1|12)", nullptr, 0, "x13y"},
        {"character class", "n7", "([[:digit:]]+)$", nullptr, 0, "n8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IncrResult r = incr(c.start, c.pattern, c.spec);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.name, c.want);
    }
}

TEST(NameIncr, Errors) {
    struct Case {
        const char *name;
        const char *start;
        const char *pattern;
        const char *spec;
        // The name is not restored on most failures: the number has already been cut out when the
        // value or the specifier is rejected, so "r12.s" is left as "r.s". A pattern that does not
        // compile fails earlier and leaves the name whole.
        const char *want;
        const char *log;
    };
    const Case cases[] = {
        {"missing step field", "r12.s", nullptr, "2:0:0", "r.s",
         "Invalid incrementation specifier: 2:0:0\n"},
        {"current value too large", "n99999999999999999999999", nullptr, nullptr, "n",
         "ERANGE error reading current value\n"},
        {"specifier out of range", "n1", nullptr, "99999999999999999999999:0:0:1", "n",
         "ERANGE error reading name generation specifier\n"},
        {"bad pattern leaves name", "keep7", "([0-9]", nullptr, "keep7",
         "zu_vls_incr regex error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IncrResult r = incr(c.start, c.pattern, c.spec);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.name, c.want);
        // Tests for a prefix, because the regex message continues with the compiler's own
        // description of the error.
        EXPECT_EQ(r.log.rfind(c.log, 0), 0u) << r.log;
    }
    EXPECT_EQ(zu_vls_incr(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// The pattern is the user's: one that an expanding compiler would blow up to gigabytes is
// compiled in bounded memory, keeping its meaning or refused as too large.
TEST(NameIncr, PatternsCompileInBoundedMemory) {
    // ru_maxrss is the peak of the whole process and never falls, so the difference below is only
    // what the compiles add above the earlier peak.
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    const long before = ru.ru_maxrss;

    // Sixty plus signs in a row mean the same as one, so the number is still found and 9 becomes
    // 10.
    const std::string stacked = "([0-9]" + std::string(60, '+') + ")[^0-9]*$";
    IncrResult r = incr("part9", stacked.c_str(), nullptr);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.name, "part10");

    // Written out in full, the three nested repeats would need 100 * 100 * 100, or a million,
    // copies of the digit class. The pattern is refused and the name stays as it was.
    r = incr("part9", "(([0-9]{1,100}){1,100}){1,100}", nullptr);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.name, "part9");
    EXPECT_EQ(r.log.rfind("zu_vls_incr regex error: ", 0), 0u) << r.log;

    getrusage(RUSAGE_SELF, &ru);
    // Linux reports the peak in kilobytes, so the limit is 64 MiB.
    EXPECT_LT(ru.ru_maxrss - before, 64L * 1024) << "kilobytes taken by the compiles";
}

// Rejects the first `*left` names it sees, recording each.
struct Rejecter {
    int left;
    std::string seen;
};

int reject_some(struct zu_vls *name, void *data) {
    auto *r = static_cast<Rejecter *>(data);
    r->seen += std::string(zu_vls_cstr(name)) + " ";
    // Nonzero accepts the name. The count is tested before it is lowered: starting from 2, a1 sees
    // 2 and a2 sees 1, both rejected, and a3 sees 0 and is accepted.
    return r->left-- <= 0;
}

TEST(NameIncr, RetriesUntilTheTestAccepts) {
    Rejecter r{2, ""};
    IncrResult res = incr("a", nullptr, nullptr, reject_some, &r);
    EXPECT_EQ(res.rc, 0);
    EXPECT_EQ(res.name, "a3");
    EXPECT_EQ(r.seen, "a1 a2 a3 ");

    // With a maximum, a test that never accepts ends at the wrap.
    Rejecter never{1000, ""};
    // After k3 the next value would pass the maximum, so the name wraps to the initial 0 and the
    // call ends with -2. k0 is returned without being offered to the test.
    res = incr("k", nullptr, "0:0:3:1", reject_some, &never);
    EXPECT_EQ(res.rc, -2);
    EXPECT_EQ(res.name, "k0");
    EXPECT_EQ(never.seen, "k1 k2 k3 ");
}

TEST(Simplify, Rewrites) {
    struct Case {
        const char *name;
        const char *in;
        const char *keep;
        const char *de_dup;
        const char *trim;
        // 1 when the string was changed, 0 when it was left as it stood.
        int rc;
        const char *want;
    };
    // Characters are replaced first, then runs collapsed, then the ends trimmed: "--a  b--"
    // becomes "__a__b__", then "_a_b_", then "a_b". A null set skips its step. In the literals, a
    // hex escape ends at the first character that is no hex digit, so the letters after \xC9 and
    // \x80 are separate.
    const Case cases[] = {
        {"latin-1 folding and keep", "\xC9t\xE9 2024/rev", "/", nullptr, nullptr, 1,
         "Ete_2024/rev"},
        {"already plain", "abc", nullptr, nullptr, nullptr, 0, "abc"},
        {"collapse and trim", "--a  b--", nullptr, "_", "_", 1, "a_b"},
        {"only trim characters", "___", nullptr, nullptr, "_", 1, ""},
        {"replacement only", "a b", nullptr, nullptr, nullptr, 1, "a_b"},
        {"de_dup collapses only its characters", "aa..bb", ".", ".", nullptr, 1, "aa.bb"},
        {"bytes below the fold become _", "\x80q", nullptr, nullptr, nullptr, 1, "_q"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_vls v = ZU_VLS_EMPTY;
        zu_vls_strcpy(&v, c.in);
        EXPECT_EQ(zu_vls_simplify(&v, c.keep, c.de_dup, c.trim), c.rc);
        EXPECT_STREQ(zu_vls_cstr(&v), c.want);
        zu_vls_free(&v);
    }
}

TEST(Simplify, NullAndEmpty) {
    EXPECT_EQ(zu_vls_simplify(nullptr, nullptr, nullptr, nullptr), 0);
    struct zu_vls v = ZU_VLS_EMPTY;
    EXPECT_EQ(zu_vls_simplify(&v, "", "_", "_"), 0);
    EXPECT_STREQ(zu_vls_cstr(&v), "");
    zu_vls_free(&v);
}

}  // namespace
