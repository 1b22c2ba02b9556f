// Shader texts: the key=value form and the list form, both ways.

#include <gtest/gtest.h>
#include <tracer/shader.h>
#include <zu/vls.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"

namespace {

// One conversion's outcome. Text and log are held as std::string copies, so they stay valid after
// convert() has freed its buffer and dropped its log capture.
struct Converted {
    int ret;
    std::string text;
    std::string log;
};

// Runs either converter, as both share one signature. The output buffer starts out holding the
// text in already, which lets a case show that the converter appends to what is there instead of
// replacing it.
Converted convert(int (*fn)(const char *, struct zu_vls *), const char *in,
                  const char *already = "") {
    // Must exist before fn runs, or the messages it logs would not be caught.
    LogCapture log;
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, already);
    Converted out;
    out.ret = fn(in, &v);
    // Copied before zu_vls_free() below, since the C string belongs to v.
    out.text = zu_vls_cstr(&v);
    out.log = log.text();
    zu_vls_free(&v);
    return out;
}

// The stack row shows the nesting: the text is cut at ';', "plastic sh=4" becomes {plastic {sh
// 4}}, "light" becomes {light}, and one outer pair of braces holds both. The blank before the last
// brace is part of the expected text. Null input counts as empty and still returns 0.
TEST(ShaderToList, KeyEqualsPairsBecomeAList) {
    struct Case {
        const char *name;
        const char *in;
        const char *out;
    } cases[] = {
        {"pairs", "plastic sh=4 sp=0.5", "plastic {sh 4 sp 0.5}"},
        {"bare name", "plastic", "plastic"},
        {"leading blanks", "  plastic   sh=4", "plastic {sh 4}"},
        {"pairs already in braces", "plastic {sh=4}", "plastic {sh 4}"},
        {"stack", "stack plastic sh=4;light", "stack {{plastic {sh 4}} {light} }"},
        {"envmap", "envmap plastic sh=4", "envmap {plastic {sh 4}}"},
        {"envmap any case", "EnvMap cloud", "envmap {cloud}"},
        {"empty", "", ""},
        {"null", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = convert(rt_shader_to_list, c.in);
        EXPECT_EQ(r.ret, 0);
        EXPECT_EQ(r.text, c.out);
    }
}

// The reverse direction. A lone parameter element such as {sh} is passed on as it stands, and a
// value that is itself a list gets quotes so that its blanks do not split it into further pairs.
TEST(ShaderToKeyEq, ListBecomesKeyEqualsPairs) {
    struct Case {
        const char *name;
        const char *in;
        const char *already;
        const char *out;
    } cases[] = {
        {"pairs", "plastic {sh 4 sp 0.5}", "", "plastic sh=4 sp=0.5"},
        {"bare name", "plastic", "", "plastic"},
        {"empty parameters", "plastic {}", "", "plastic"},
        {"one parameter element", "plastic {sh}", "", "plastic sh"},
        {"value of several words is quoted", "glass {tr {0.5 0.6}}", "", "glass tr=\"0.5 0.6\""},
        {"stack", "stack {{plastic {sh 4}} {light}}", "", "stack plastic sh=4; light"},
        {"envmap", "envmap {plastic {sh 4}}", "", "envmap plastic sh=4"},
        {"appended after a blank", "plastic {sh 4}", "x", "x plastic sh=4"},
        {"empty", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = convert(rt_shader_to_key_eq, c.in, c.already);
        EXPECT_EQ(r.ret, 0);
        EXPECT_EQ(r.text, c.out);
    }
    // Only the return code is checked for null input.
    EXPECT_EQ(convert(rt_shader_to_key_eq, nullptr).ret, 0);
}

// Failure is a return of 1 plus a message. The log is compared whole, so an additional message or
// a changed tab or newline fails the case. {sh 4 sp} has three elements, which leaves sp without a
// value.
TEST(ShaderToKeyEq, MalformedListsFail) {
    struct Case {
        const char *name;
        const char *in;
        const char *log;
    } cases[] = {
        {"odd parameters", "plastic {sh 4 sp}",
         "ERROR: shader parameters must be even numbered! (key value pairings)\n\tsh 4 sp\n"},
        {"three elements", "plastic sh 4",
         "ERROR: expecting exactly two shader parameters (not 3)!!\n\tplastic sh 4\n"},
        {"uneven braces", "plastic {sh 4", "Error in list (uneven braces?): plastic {sh 4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = convert(rt_shader_to_key_eq, c.in);
        EXPECT_EQ(r.ret, 1);
        EXPECT_EQ(r.log, c.log);
    }
}

// Only texts already in the writer's own spacing can come back unchanged. A stack written with a
// bare ';' would not, because the key=value form is expected to join layers with "; ".
TEST(ShaderForms, ConvertBackAndForth) {
    const char *cases[] = {"plastic sh=4 sp=0.5", "plastic", "envmap plastic sh=4"};
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        const Converted list = convert(rt_shader_to_list, text);
        const Converted back = convert(rt_shader_to_key_eq, list.text.c_str());
        EXPECT_EQ(back.ret, 0);
        EXPECT_EQ(back.text, text);
    }
}

}  // namespace
