// The edit descriptors of the plane, ARS, metaball, sketch and extrusion editors as the command
// library lists them.

#include <gtest/gtest.h>
#include <tracer/edit.h>
#include <zu/vls.h>

#include <string>

namespace {

TEST(PrimEditDescriptors, ListTheirCommands) {
    struct Case {
        int type;
        const char *prim_type;
        int ncmd;
        const char *json_piece;  // a piece of the JSON listing that only this type has
    } cases[] = {
        {ID_ARBN, "arbn", 6, "\"canonical_name\": \"rotate_plane_normal\""},
        {ID_ARS, "ars", 15, "\"cmd_id\": 5050"},
        {ID_METABALL, "metaball", 11, "\"aliases\": [\"method\"]"},
        {ID_SKETCH, "sketch", 20, "\"canonical_name\": \"toggle_seg_reverse\""},
        {ID_EXTRUDE, "extrude", 8, "\"prim_label\": \"Extrusion\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prim_type);
        const rt_edit_prim_desc *d = EDOBJ[c.type].ft_edit_desc();
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->prim_type, c.prim_type);
        EXPECT_EQ(d->ncmd, c.ncmd);
        struct zu_vls out = ZU_VLS_EMPTY;
        EXPECT_EQ(rt_edit_type_to_json(&out, c.type), 0);
        EXPECT_NE(std::string(zu_vls_cstr(&out)).find(c.json_piece), std::string::npos);
        zu_vls_free(&out);
    }
    // The grip has no commands of its own.
    struct zu_vls out = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_edit_type_to_json(&out, ID_GRIP), 1);
    zu_vls_free(&out);
}

}  // namespace
