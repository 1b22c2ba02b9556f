// The descriptors and menus of the pipe, NMG, combination, annotation, datum, revolution, cline,
// B-rep, spline, displacement-map and bitmap rows as the command library lists them.

#include <tracer/edit.h>
#include <tracer/functab.h>
#include <zu/vls.h>

#include <string>

#include "edit_fixture.h"

// Walks a table of types through EDOBJ and pins each descriptor's name, command count and first
// menu title. A command added to one of these descriptors changes ncmd, so its number here has to
// change with it.
TEST(EditorDescriptors, EveryRowListsItsCommands) {
    struct Case {
        int type;
        const char *prim_type;
        int ncmd;
        const char *first_menu;  // null: the row has no menu
    };
    const Case cases[] = {
        {ID_PIPE, "pipe", 14, "PIPE MENU"},   {ID_NMG, "nmg", 14, "NMG MENU"},
        {ID_COMBINATION, "comb", 11, "COMB MENU"}, {ID_ANNOT, "annot", 4, nullptr},
        {ID_DATUM, "datum", 4, nullptr},      {ID_REVOLVE, "revolve", 5, nullptr},
        {ID_CLINE, "cline", 4, "CLINE MENU"}, {ID_BREP, "brep", 3, nullptr},
        {ID_BSPLINE, "bspline", 5, "SPLINE MENU"}, {ID_DSP, "dsp", 7, "DSP MENU"},
        {ID_EBM, "ebm", 3, "EBM MENU"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prim_type);
        const rt_edit_functab &row = EDOBJ[c.type];
        // An assertion and not an expectation, since the next line calls through the pointer. A
        // failure here ends the whole test, so the cases after it are not run.
        ASSERT_NE(row.ft_edit_desc, nullptr);
        const rt_edit_prim_desc *d = row.ft_edit_desc();
        EXPECT_STREQ(d->prim_type, c.prim_type);
        EXPECT_EQ(d->ncmd, c.ncmd);
        zu_vls json = ZU_VLS_EMPTY;
        // Only the return value counts here; the next test looks into the text for two of the
        // types.
        EXPECT_EQ(rt_edit_type_to_json(&json, c.type), 0);
        zu_vls_free(&json);
        if (c.first_menu) {
            ASSERT_NE(row.ft_menu_item, nullptr);
            EXPECT_STREQ(row.ft_menu_item(nullptr)[0].menu_string, c.first_menu);
        } else {
            // A row without a menu has to hold a null function; a function that returns an empty
            // menu would fail.
            EXPECT_EQ(row.ft_menu_item, nullptr);
        }
    }
}

TEST(EditorDescriptors, NamesAndParametersAsListed) {
    zu_vls json = ZU_VLS_EMPTY;
    ASSERT_EQ(rt_edit_type_to_json(&json, ID_COMBINATION), 0);
    const std::string comb = zu_vls_cstr(&json);
    EXPECT_NE(comb.find("\"canonical_name\": \"set_boolean_op\""), std::string::npos);
    EXPECT_NE(comb.find("\"enum_labels\": [\"Union\",\"Intersect\",\"Subtract\"]"), std::string::npos);
    EXPECT_NE(comb.find("\"prim_field\": \"es_name\""), std::string::npos);
    EXPECT_EQ(comb.find("12004"), std::string::npos);

    // Emptied so that the searches below see the NMG text alone. The string comb is a copy and
    // keeps the combination's text.
    zu_vls_trunc(&json, 0);
    ASSERT_EQ(rt_edit_type_to_json(&json, ID_NMG), 0);
    const std::string nmg = zu_vls_cstr(&json);
    EXPECT_NE(nmg.find("\"label\": \"Debug Edge\""), std::string::npos);
    EXPECT_STREQ(EDOBJ[ID_NMG].ft_menu_item(nullptr)[10].menu_string, "Eebug Edge");
    zu_vls_free(&json);
}
