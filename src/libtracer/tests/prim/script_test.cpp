// Script object: its v5 body, text interface and the slots of an object without geometry.

#include <gtest/gtest.h>
#include <tracer/prim/script.h>
#include <zu/vls.h>

#include "mesh_survey.h"
#include "special_fixture.h"

namespace {

using Script = Obj<rt_script_internal>;

std::vector<unsigned char> script_body(const std::string &text) {
    Body b;
    b.text("scri").text(text).byte(0);
    return b.bytes;
}

TEST(ScriptStorage, BodiesAndRoundTrips) {
    Script s(ID_SCRIPT, script_body("abc"));
    ASSERT_EQ(s.result, 0);
    EXPECT_STREQ(zu_vls_addr(&s.rec()->s_type), "abc");
    const auto body = s.stored();
    EXPECT_EQ(body, script_body("abc"));
    EXPECT_EQ(body.size(), 8u);
    Script again(ID_SCRIPT, body);
    EXPECT_EQ(again.stored(), body);

    Script empty(ID_SCRIPT, script_body(""));
    EXPECT_EQ(empty.stored().size(), 5u);
    EXPECT_EQ(zu_vls_strlen(&empty.rec()->s_type), 0u);

    // The text ends at the body's end when its NUL is missing; a body shorter than the tag is
    // refused.
    Body open;
    open.text("scrixy");
    Script unterminated(ID_SCRIPT, open.bytes);
    EXPECT_STREQ(zu_vls_addr(&unterminated.rec()->s_type), "xy");
    EXPECT_EQ(Script(ID_SCRIPT, {'s', 'c', 'r'}).result, -1);
    EXPECT_EQ(Script(ID_SCRIPT, script_body("x"), nullptr, true).result, -1);
}

TEST(ScriptText, DescribeGetFormAndPlot) {
    Script s(ID_SCRIPT, script_body("tcl"));
    zu_vls v;
    zu_vls_init(&v);
    rt_script_describe(&v, &s.ip, 1, 1);
    EXPECT_STREQ(zu_vls_addr(&v), "Script \n\tScript type: tcl\n\n");
    zu_vls_trunc(&v, 0);
    EXPECT_EQ(rt_script_get(&v, &s.ip, nullptr), 0);
    EXPECT_STREQ(zu_vls_addr(&v), "script");
    zu_vls_trunc(&v, 0);
    EXPECT_EQ(rt_script_get(&v, &s.ip, "type"), 1);
    EXPECT_STREQ(zu_vls_addr(&v), "ERROR: Unknown attribute\n");
    zu_vls_trunc(&v, 0);
    rt_script_form(&v, &OBJ[ID_SCRIPT]);
    EXPECT_STREQ(zu_vls_addr(&v), " script type");
    zu_vls_free(&v);

    VList vl;
    LogCapture log;
    EXPECT_EQ(rt_script_plot(&vl.head, &s.ip, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log.text(), "");
    Script empty(ID_SCRIPT, script_body(""));
    EXPECT_EQ(rt_script_plot(&vl.head, &empty.ip, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log.text(), "Script data not found or not specified\n");
    EXPECT_TRUE(commands(&vl.head).empty());

    rt_db_internal made;
    RT_DB_INTERNAL_INIT(&made);
    rt_script_make(&OBJ[ID_SCRIPT], &made, 0);
    EXPECT_EQ(made.idb_type, ID_SCRIPT);
    rt_db_free_internal(&made);
}

TEST(ScriptMakeDeathTest, ForeignRow) {
    rt_db_internal made;
    RT_DB_INTERNAL_INIT(&made);
    EXPECT_DEATH(rt_script_make(&OBJ[ID_GRIP], &made, 0), "");
}

}  // namespace
