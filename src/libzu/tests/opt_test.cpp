// Option parsing: the parser's walk, the converters and the help text.

#include <gtest/gtest.h>
#include <zu/color.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <string>
#include <vector>

namespace {

// Owns a message string and a mutable copy of an argument vector for one parse.
struct Parse {
    // Starts from ZU_VLS_EMPTY because the parser appends its messages here and the destructor
    // frees the string whatever the outcome.
    zu_vls msgs = ZU_VLS_EMPTY;
    // The parser rearranges this vector in place, so a test reads it again through order() after
    // the parse.
    std::vector<const char *> argv;
    int result = 0;

    // Takes the arguments by value, so the reordering touches neither a case table nor its later
    // comparison. The parse runs in the body, once msgs and argv are built. From then on result is
    // -1 after a halt, or else the number of unused elements at the front of argv.
    Parse(std::vector<const char *> args, const zu_opt_desc *desc) : argv(std::move(args)) {
        result = zu_opt_parse(&msgs, argv.size(), argv.data(), desc);
    }
    ~Parse() { zu_vls_free(&msgs); }
    std::string messages() const { return zu_vls_cstr(&msgs); }
    // A null element is turned into the text "(null)", because a std::string must not be built
    // from a null pointer.
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (const char *e : argv) out.push_back(e ? e : "(null)");
        return out;
    }
};

// The parser is given no entry count, so a table has to end with this all-null entry.
constexpr zu_opt_desc kEnd = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST(Opt, ValueForms) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
    };
    const Case cases[] = {
        {"long with equals", {"--size=12"}},
        {"short attached", {"-s12"}},
        {"short attached with equals", {"-s=12"}},
        {"short then element", {"-s", "12"}},
        {"long then element", {"--size", "12"}},
        {"short name after two dashes", {"--s", "12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int size = 0;
        // The table is rebuilt in each round to point at that round's size, which starts at 0, so
        // a value left by an earlier spelling cannot satisfy the check.
        const zu_opt_desc desc[] = {{"s", "size", "n", zu_opt_int, &size, "Size"}, kEnd};
        Parse p(c.args, desc);
        // Zero means that no element was left over: the option and its value were both consumed,
        // whether they came as one element or as two.
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(size, 12);
        EXPECT_EQ(p.messages(), "");
    }
}

TEST(Opt, NamesMatchEitherForm) {
    int by_long = 0, by_short = 0, size = 0;
    const zu_opt_desc desc[] = {
        {"", "x", "", nullptr, &by_long, "Long x"},
        {"h", "", "", nullptr, &by_short, "Short h"},
        {"s", "size", "n", zu_opt_int, &size, "Size"},
        kEnd,
    };
    // An entry with a null converter is a plain flag: the parser itself stores 1 in the int
    // target. The number of dashes does not decide which name column is searched.
    Parse p({"-x", "--h"}, desc);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(by_long, 1) << "-x finds the long form x";
    EXPECT_EQ(by_short, 1) << "--h finds the short form h";

    // "-size" is -s with the attached value "ize"
    Parse q({"-size"}, desc);
    EXPECT_EQ(q.result, -1);
    // The first line comes from the converter and the second from the parser, which quotes the
    // option as typed and then the value it cut out of it.
    EXPECT_EQ(q.messages(), "Invalid string specifier for int: ize\n"
                            "Invalid argument supplied to -size: ize - halting.\n");
}

TEST(Opt, UnusedElementsComeFirstInOrder) {
    int verbose = 0, size = 0;
    const zu_opt_desc desc[] = {
        {"v", "verbose", "", nullptr, &verbose, "Talk"},
        {"s", "size", "n", zu_opt_int, &size, "Size"},
        kEnd,
    };
    // Ten elements go in. The parser uses three of them, -v, -s and the 3 that -s takes as its
    // value, which leaves seven. A lone dash, a null pointer and options with no entry count as
    // unused and do not stop the walk.
    Parse p({"-", "plain", "-v", "-x y", nullptr, "-s", "3", "-5", "--unknown", "tail"}, desc);
    // The result is also the split point: positions 0 to 6 hold the unused elements and positions
    // 7 to 9 the used ones.
    ASSERT_EQ(p.result, 7);
    EXPECT_EQ(p.order(), (std::vector<std::string>{"-", "plain", "-x y", "(null)", "-5",
                                                   "--unknown", "tail", "-v", "-s", "3"}))
        << "unused first, then used, each in the order it had";
    EXPECT_EQ(verbose, 1);
    EXPECT_EQ(size, 3);

    // A null message string is accepted. A null vector with a nonzero count, or a null table,
    // gives -1, while a count of zero is a valid empty parse.
    EXPECT_EQ(zu_opt_parse(nullptr, 1, nullptr, desc), -1);
    const char *one[] = {"-v"};
    EXPECT_EQ(zu_opt_parse(nullptr, 1, one, nullptr), -1);
    EXPECT_EQ(zu_opt_parse(nullptr, 0, one, desc), 0);
}

TEST(Opt, GroupsOfFlags) {
    // This counter is a long because zu_opt_incr_long writes a long, while the flags with a null
    // converter need an int.
    long count = 0;
    int all = 0, help = 0, level = 0;
    const zu_opt_desc desc[] = {
        {"v", "", "", zu_opt_incr_long, &count, "More"},
        {"a", "all", "", nullptr, &all, "All"},
        {"h", "help", "", nullptr, &help, "Help"},
        {"l", "level", "n", zu_opt_int, &level, "Level"},
        kEnd,
    };
    {
        SCOPED_TRACE("-vv counts twice, like -v -v");
        Parse p({"-vv", "-v"}, desc);
        EXPECT_EQ(p.result, 0);
        // Two from -vv and one from -v.
        EXPECT_EQ(count, 3);
    }
    {
        SCOPED_TRACE("an unknown letter leaves the whole group unused");
        // The table points at variables shared by the blocks of this test, so the count of 3 from
        // the block above has to be cleared. After that -vx adds nothing and -va adds 1.
        count = 0;
        Parse p({"-vx", "-va"}, desc);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(p.order()[0], "-vx");
        EXPECT_EQ(count, 1);
        EXPECT_EQ(all, 1);
    }
    {
        SCOPED_TRACE("-help is a group of h, e, l, p and comes back unused");
        help = 0;
        Parse p({"-help"}, desc);
        EXPECT_EQ(p.result, 1);
        // The table does hold h, but e and p have no entry. The flag staying 0 shows that no
        // letter takes effect when the group as a whole fails.
        EXPECT_EQ(help, 0);
    }
    {
        SCOPED_TRACE("a letter whose entry takes a value ends the group");
        // The variable all still holds 1 from the -va parse, so this block looks only at the
        // number of unused elements.
        Parse p({"-al"}, desc);
        EXPECT_EQ(p.result, 1);
    }
    {
        SCOPED_TRACE("the probe of -lVALUE leaves no trace");
        // A starting value other than 0 reveals a converter that writes its target before it has
        // accepted the text.
        level = 7;
        Parse p({"-lx"}, desc);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(level, 7);
        EXPECT_EQ(p.messages(),
                  "Invalid string specifier for int: x\n"
                  "Invalid argument supplied to -lx: x - halting.\n");
    }
}

TEST(Opt, Halting) {
    int size = 0, flag = 0, other = 0;
    const zu_opt_desc desc[] = {
        {"s", "size", "n", zu_opt_int, &size, "Size"},
        {"f", "flag", "", nullptr, &flag, "Flag"},
        {"o", "other", "", nullptr, &other, "Other"},
        kEnd,
    };
    struct Case {
        const char *name;
        std::vector<const char *> args;
        const char *messages;
    };
    // Where a converter fails, its own line comes first and the parser's halting line follows.
    // With no value to quote, the parser's line has two blanks before the dash. A flag given a
    // value has no converter, so only the parser speaks.
    const Case cases[] = {
        {"missing value at the end",
         {"-o", "-s"},
         "ERROR: missing required argument: zu_opt_int\n"
         "Invalid argument supplied to -s:  - halting.\n"},
        {"bad value in the next element",
         {"-o", "--size", "12abc"},
         "Invalid string specifier for int: 12abc\n"
         "Invalid argument supplied to --size: 12abc - halting.\n"},
        {"bad attached value",
         {"-o", "--size=zz"},
         "Invalid string specifier for int: zz\n"
         "Invalid argument supplied to --size=zz: zz - halting.\n"},
        {"flag given a value",
         {"-o", "--flag=1"},
         "Option --flag=1 does not take an argument, but 1 was supplied - halting.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are cleared per case, so a 1 seen below was set by the parse of that case.
        flag = other = 0;
        Parse p(c.args, desc);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.messages(), c.messages);
        EXPECT_EQ(other, 1) << "options before the failing one keep their effect";
        // After a halt the used elements are not moved behind the unused ones: -o was consumed,
        // yet it stays in front.
        std::vector<std::string> want(c.args.begin(), c.args.end());
        EXPECT_EQ(p.order(), want) << "the vector keeps its order";
    }
    // The loop clears flag before each parse, so this sees the effect of the last case only. The
    // --flag=1 case must therefore stay at the end of the table.
    EXPECT_EQ(flag, 1) << "the flag is set before the halt";
}

// A converter that uses nothing, to show the "did not successfully use" halt.
int uses_nothing(zu_vls *, size_t, const char **, void *) { return 0; }

TEST(Opt, ConverterThatUsesNoAttachedValue) {
    int dummy = 0;
    // A converter returns how many elements it used. Zero is fine when nothing is attached, as
    // with zu_opt_incr_long in the -vv test, but an attached value that goes unused halts the
    // parse.
    const zu_opt_desc desc[] = {{"n", "none", "", uses_nothing, &dummy, ""}, kEnd};
    Parse p({"--none=5"}, desc);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.messages(), "Option --none=5 did not successfully use the supplied argument 5 - halting.\n");
}

TEST(Opt, MultiElementValues) {
    zu_color color = {{0, 0, 0}};
    double vec[3] = {0, 0, 0};
    const zu_opt_desc desc[] = {
        {"C", "color", "r/g/b", zu_opt_color, &color, "Colour"},
        {"V", "vec", "x y z", zu_opt_vect_t, vec, "Vector"},
        kEnd,
    };
    // The attached 1 counts as the first of the three vector elements, so --vec=1 takes only 2 and
    // 3 from the words after it. Seven of the eight elements are used and "rest" remains.
    Parse p({"-C", "255", "0", "51", "--vec=1", "2", "3", "rest"}, desc);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.order()[0], "rest");
    // Channels given as 0 to 255 are stored as 0 to 1: 255/255 is 1.0 and 51/255 is 0.2. The blue
    // value is the result of a rounded division, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(color.zuc_rgb[RED], 1.0);
    EXPECT_DOUBLE_EQ(color.zuc_rgb[BLU], 0.2);
    EXPECT_EQ(vec[0], 1.0);
    EXPECT_EQ(vec[2], 3.0);
}

// One call of a converter on a vector of words.
struct Convert {
    zu_vls msgs = ZU_VLS_EMPTY;
    int result;
    // An empty word list is passed as a null pointer with a count of 0, which is how a converter
    // sees a missing value. The result is the number of words used, or -1 on failure.
    Convert(zu_opt_converter f, std::vector<const char *> words, void *target) {
        result = f(&msgs, words.size(), words.empty() ? nullptr : words.data(), target);
    }
    ~Convert() { zu_vls_free(&msgs); }
    // Returns a copy, so the text outlives a temporary Convert, whose destructor frees msgs at the
    // end of the expression.
    std::string messages() const { return zu_vls_cstr(&msgs); }
};

TEST(Opt, IntegerConverters) {
    struct Case {
        const char *name;
        zu_opt_converter f;
        std::vector<const char *> words;
        int result;
        long value;
        const char *messages;
    };
    // Integers follow the C prefixes, so 010 is 8. The accepted int range is symmetric:
    // -2147483647 passes and -2147483648 is refused. 2147483648 fits the wider type it is first
    // read into and fails the int check, while twenty nines overflow even that and give the range
    // error. An empty list, an empty word and a null word are all reported as a missing argument.
    const Case cases[] = {
        {"int decimal", zu_opt_int, {"42"}, 1, 42, ""},
        {"int hex max", zu_opt_int, {"0x7fffffff"}, 1, 2147483647, ""},
        {"int hex min", zu_opt_int, {"-0x7fffffff"}, 1, -2147483647, ""},
        {"int octal", zu_opt_int, {"010"}, 1, 8, ""},
        {"int too large", zu_opt_int, {"2147483648"}, -1, 0,
         "String specifies number too large for int data type: 2147483648\n"},
        {"int most negative refused", zu_opt_int, {"-2147483648"}, -1, 0,
         "String specifies number too large for int data type: -2147483648\n"},
        {"int trailing text", zu_opt_int, {"12abc"}, -1, 0, "Invalid string specifier for int: 12abc\n"},
        {"int range error", zu_opt_int, {"99999999999999999999"}, -1, 0,
         "Invalid input for int (range error): 99999999999999999999\n"},
        {"int missing", zu_opt_int, {}, -1, 0, "ERROR: missing required argument: zu_opt_int\n"},
        {"int empty", zu_opt_int, {""}, -1, 0, "ERROR: missing required argument: zu_opt_int\n"},
        {"long", zu_opt_long, {"-5000000000"}, 1, -5000000000L, ""},
        {"long bad", zu_opt_long, {"5x"}, -1, 0, "Invalid string specifier for long: 5x\n"},
        {"long hex", zu_opt_long_hex, {"ff"}, 1, 255, ""},
        {"long hex prefix", zu_opt_long_hex, {"0x10"}, 1, 16, ""},
        {"long hex missing", zu_opt_long_hex, {nullptr}, -1, 0,
         "ERROR: missing required argument: zu_opt_long\n"},
        {"bool yes", zu_opt_bool, {"yes"}, 1, 1, ""},
        {"bool off", zu_opt_bool, {"off"}, 1, 0, ""},
        {"bool bad", zu_opt_bool, {"maybe"}, -1, 0, "Invalid input for boolean type: maybe\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long lv = 0;
        int iv = 0;
        bool is_long = c.f == zu_opt_long || c.f == zu_opt_long_hex;
        // The target has to match the width the converter writes: a long for the two long
        // converters, an int for the others.
        Convert cv(c.f, c.words, is_long ? static_cast<void *>(&lv) : static_cast<void *>(&iv));
        EXPECT_EQ(cv.result, c.result);
        EXPECT_EQ(is_long ? lv : iv, c.value);
        EXPECT_EQ(cv.messages(), c.messages);
    }
}

TEST(Opt, TextConverters) {
    double d = 0;
    EXPECT_EQ(Convert(zu_opt_fastf_t, {"2.5e1"}, &d).result, 1);
    EXPECT_EQ(d, 25.0);
    // The whole word must be a number. The valid start 1.5 does not save 1.5q, and 1e999 is well
    // formed but exceeds the range of a double.
    EXPECT_EQ(Convert(zu_opt_fastf_t, {"1.5q"}, &d).messages(), "Invalid string specifier for fastf_t: 1.5q\n");
    EXPECT_EQ(Convert(zu_opt_fastf_t, {"1e999"}, &d).messages(), "Invalid input for fastf_t (range error): 1e999\n");

    char ch = 0;
    // Only the first character is kept, yet the whole word counts as one used element.
    EXPECT_EQ(Convert(zu_opt_char, {"xyz"}, &ch).result, 1);
    EXPECT_EQ(ch, 'x');
    EXPECT_EQ(Convert(zu_opt_char, {""}, &ch).messages(), "ERROR: missing required argument: zu_opt_str\n");

    const char *word = "keep";
    const char *text = "value";
    EXPECT_EQ(Convert(zu_opt_str, {text}, &word).result, 1);
    // This compares addresses and not text. The target points into the argument vector's own
    // string, so that string must outlive the target.
    EXPECT_EQ(word, text) << "the pointer itself, no copy";

    zu_vls v = ZU_VLS_EMPTY;
    EXPECT_EQ(Convert(zu_opt_vls, {"a"}, &v).result, 1);
    // A second call appends after a blank instead of replacing, which lets a repeated option
    // collect its values.
    EXPECT_EQ(Convert(zu_opt_vls, {"b"}, &v).result, 1);
    EXPECT_STREQ(zu_vls_cstr(&v), "a b");
    zu_vls_free(&v);

    for (const char *s : {"1", "3", "5", "n"}) {
        EXPECT_EQ(Convert(zu_opt_man_section, {s}, &ch).result, 1);
        EXPECT_EQ(ch, s[0]);
    }
    EXPECT_EQ(Convert(zu_opt_man_section, {"2"}, &ch).result, -1);
    // The word must be a single character: a valid first letter followed by more text is refused.
    EXPECT_EQ(Convert(zu_opt_man_section, {"1x"}, &ch).result, -1);

    long counter = 5;
    // The count goes from 5 to 6 although no word is used, so 0 means success here and only -1
    // means failure.
    EXPECT_EQ(Convert(zu_opt_incr_long, {}, &counter).result, 0);
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(Convert(zu_opt_incr_long, {}, nullptr).messages(), "No valid supplied to zu_opt_incr_long\n");
}

TEST(Opt, LanguageCodes) {
    zu_vls lang = ZU_VLS_EMPTY;
    EXPECT_EQ(Convert(zu_opt_lang, {"en"}, &lang).result, 1);
    EXPECT_STREQ(zu_vls_cstr(&lang), "en");
    EXPECT_EQ(Convert(zu_opt_lang, {"en"}, &lang).result, -1) << "the target already holds text";
    // The string has to be emptied before the loop. Otherwise the refusals below would come from
    // the text it already holds and not from the bad codes.
    zu_vls_free(&lang);
    for (const char *bad : {"EN", "xx", "eng"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Convert(zu_opt_lang, {bad}, &lang).result, -1);
        // Clears whatever a refused call may have left, so that the next word is judged against an
        // empty target.
        zu_vls_free(&lang);
    }
    EXPECT_EQ(Convert(zu_opt_lang, {"zu"}, &lang).result, 1);
    zu_vls_free(&lang);
    EXPECT_EQ(Convert(zu_opt_lang, {"en"}, nullptr).result, -1);
    EXPECT_EQ(Convert(zu_opt_lang, {}, &lang).messages(), "ERROR: missing required argument: zu_opt_vls\n");
}

TEST(Opt, WrongMagicVlsTargetIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Aligned storage in place of a real zu_vls, with its bytes zeroed, so the check of the magic
    // number is what fails.
    alignas(8) unsigned char not_a_vls[64] = {};
    // The process ends with exit code 12. A wrong target is not reported as -1, unlike bad input.
    EXPECT_EXIT(Convert(zu_opt_vls, {"a"}, not_a_vls), testing::ExitedWithCode(12), "");
}

TEST(Opt, VectorAndColourConverters) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int result;
        const char *messages;
    };
    // The result counts words and not numbers: one word split at commas, slashes or blanks gives
    // 1, while three separate words give 3.
    const Case vectors[] = {
        {"commas", {"1,2,3"}, 1, ""},
        {"slashes", {"1/2/3"}, 1, ""},
        {"blanks", {"1 2 3"}, 1, ""},
        {"three elements", {"1", "2", "3"}, 3, ""},
        {"two numbers only", {"1,2"}, -1, "No valid vector found: 1,2\n"},
        {"a bad word", {"1,x,3"}, -1, "No valid vector found: 1,x,3\n"},
        {"a bad element of three", {"1", "y", "3"}, -1, "Not a number: y.\n"},
    };
    for (const Case &c : vectors) {
        SCOPED_TRACE(c.name);
        // The nines differ from every number in the table, so a target that was written too early
        // shows up.
        double v[3] = {9, 9, 9};
        Convert cv(zu_opt_vect_t, c.words, v);
        EXPECT_EQ(cv.result, c.result);
        EXPECT_EQ(cv.messages(), c.messages);
        if (c.result > 0) {
            EXPECT_EQ(v[0], 1.0);
            EXPECT_EQ(v[1], 2.0);
            EXPECT_EQ(v[2], 3.0);
        } else {
            EXPECT_EQ(v[0], 9.0) << "the target is written only on success";
        }
    }

    const Case colours[] = {
        {"one element", {"#ff8000"}, 1, ""},
        {"three elements", {"255", "128", "0"}, 3, ""},
        {"bad, three tried", {"x", "y", "z"}, -1, "No valid color found.\n"},
        {"bad, one element", {"x"}, -1, "No valid color found: x\n"},
    };
    for (const Case &c : colours) {
        SCOPED_TRACE(c.name);
        zu_color col = {{0.5, 0.5, 0.5}};
        Convert cv(zu_opt_color, c.words, &col);
        EXPECT_EQ(cv.result, c.result);
        EXPECT_EQ(cv.messages(), c.messages);
        // Both good inputs name the same green, since hexadecimal 80 is 128. 128/255 is about
        // 0.502, so it cannot be mistaken for the starting 0.5.
        EXPECT_DOUBLE_EQ(col.zuc_rgb[GRN], c.result > 0 ? 128 / 255.0 : 0.5);
    }
}

// The help text as a std::string; empty for a null result.
std::string describe(const zu_opt_desc *desc, const zu_opt_help_settings *s) {
    char *text = zu_opt_describe(desc, s);
    // A null result becomes the text "(null)", which keeps it apart from an empty description.
    if (!text) return "(null)";
    std::string out = text;
    // The caller owns the returned text and must release it with zu_free, here once it has been
    // copied.
    zu_free(text, "test");
    return out;
}

TEST(Opt, PlainTextHelp) {
    int help = 0, size = 0;
    const char *out = nullptr;
    // The entries for h and ? share the target help, and that makes them aliases: they are printed
    // on one line, short names before the long one.
    const zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"s", "size", "n", zu_opt_int, &size, "Size of things"},
        {"?", "", "", nullptr, &help, ""},
        {"o", "output", "file", zu_opt_str, &out,
         "Write the result to the named file instead of standard output, creating it when it is "
         "missing"},
        kEnd,
    };
    // The names fill a column 30 wide, followed by two blanks. "  -h, -?, --help" is 16
    // characters, so 14 blanks pad it. Wrapped help text continues after 32 blanks, and a wrapped
    // description keeps a blank at the end of each line.
    const std::string pad30 = "  -h, -?, --help" + std::string(14, ' ') + "  Print help\n";
    EXPECT_EQ(describe(desc, nullptr),
              pad30 + "  -s n, --size n" + std::string(14, ' ') + "  Size of things\n" +
                  "  -o file, --output file" + std::string(6, ' ') +
                  "  Write the result to the named file instead of \n" + std::string(32, ' ') +
                  "standard output, creating it when it is missing \n");

    const zu_opt_desc single[] = {{"h", "help", "", nullptr, &help, "Print help"}, kEnd};
    EXPECT_EQ(describe(single, nullptr), "  -h, --help" + std::string(18, ' ') + "  Print help\n");

    // The accept field limits the output to the entries it names, here by the long name. The -1
    // settings give the same columns as null settings do.
    zu_opt_help_settings s = {ZU_OPT_HELP_TEXT, -1, -1, -1, nullptr, nullptr, nullptr, 0, "size", nullptr};
    EXPECT_EQ(describe(desc, &s), "  -s n, --size n" + std::string(14, ' ') + "  Size of things\n");
    s.accept = nullptr;
    // The list is separated by blanks and may mix short and long names. Rejecting help does not
    // remove its alias, so -? gets a line of its own, with an empty description.
    s.reject = "help s output";
    EXPECT_EQ(describe(desc, &s), "  -?" + std::string(26, ' ') + "  \n");

    // The reject list still names help, so nothing is left to describe and the result is null.
    s.accept = "help";
    EXPECT_EQ(describe(desc, &s), "(null)");
    // Both filters are cleared so that the unknown form alone accounts for the next null.
    s.accept = s.reject = nullptr;
    s.form = static_cast<zu_opt_help_form>(7);
    EXPECT_EQ(describe(desc, &s), "(null)");
    EXPECT_EQ(describe(nullptr, nullptr), "(null)");
    const zu_opt_desc empty[] = {kEnd};
    EXPECT_EQ(describe(empty, nullptr), "(null)");
}

TEST(Opt, DocBookHelp) {
    int a = 0, b = 0, c = 0;
    const zu_opt_desc desc[] = {
        {"a", "all", "", nullptr, &a, "All"},
        {"b", "", "n", zu_opt_int, &b, "Bee"},
        {"", "cee", "", nullptr, &c, "Cee"},
        {"A", "also", "", nullptr, &a, "Also all"},
        kEnd,
    };
    zu_opt_help_settings s = {ZU_OPT_HELP_DOCBOOK, -1, -1, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
    // The entries a and A share a target and form one group, although b and cee stand between them
    // in the table. By default an entry shows its short name, and the long one only when it has no
    // short name, as with --cee.
    EXPECT_EQ(describe(desc, &s),
              "<group>\n"
              " <arg choice='plain'>-a</arg>\n"
              " <arg choice='plain'>-A</arg>\n"
              "</group>\n"
              " <arg choice='plain'>-b <replaceable>n</replaceable></arg>\n"
              " <arg choice='plain'>--cee</arg>\n");

    int r = 0;
    // What counts is that the pointer is set: r holds 0 and the attributes still change to req and
    // repeat.
    s.required = &r;
    s.repeated = &r;
    // With both names asked for, even a single entry has two arguments and is therefore wrapped in
    // a group.
    s.both_names = 1;
    const zu_opt_desc one[] = {{"a", "all", "", nullptr, &a, "All"}, kEnd};
    EXPECT_EQ(describe(one, &s),
              "<group>\n"
              " <arg choice='req' rep='repeat'>-a</arg>\n"
              " <arg choice='req' rep='repeat'>--all</arg>\n"
              "</group>\n");

    // A line break after every fifth position
    int t[6] = {};
    // Each entry needs a target of its own, since entries sharing one would be merged into a group
    // and would not take six positions.
    const zu_opt_desc six[] = {
        {"a", "", "", nullptr, &t[0], ""}, {"b", "", "", nullptr, &t[1], ""},
        {"c", "", "", nullptr, &t[2], ""}, {"d", "", "", nullptr, &t[3], ""},
        {"e", "", "", nullptr, &t[4], ""}, {"f", "", "", nullptr, &t[5], ""},
        kEnd,
    };
    // The earlier pointers are cleared so that optional decides the choice attribute.
    s.required = s.repeated = nullptr;
    s.optional = &r;
    std::string text = describe(six, &s);
    // Position five ends with -e, so the break has to fall between it and -f.
    EXPECT_NE(text.find("-e</arg>\n<sbr/>\n <arg choice='opt'>-f</arg>\n"), std::string::npos) << text;
}

}  // namespace
