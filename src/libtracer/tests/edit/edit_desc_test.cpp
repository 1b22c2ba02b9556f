// Edit descriptors as JSON: the exact layout, canonical names and aliases, which members each
// parameter type writes, and the listing of a type by id.

#include <gtest/gtest.h>
#include <tracer/edit.h>
#include <zu/vls.h>

#include <string>

namespace {

// The text is copied into a std::string before the writer is freed, so the result outlives the
// buffer. A nonzero return is recorded without stopping, so the buffer is still released.
std::string to_json(const rt_edit_prim_desc *d) {
    zu_vls out = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_edit_prim_desc_to_json(&out, d), 0);
    std::string s = zu_vls_cstr(&out);
    zu_vls_free(&out);
    return s;
}

const char *const kChoices[] = {"first", "second"};
// The ids differ from the array positions, so writing 0 and 1 instead of 3 and 7 would fail the
// layout test.
const int kChoiceIds[] = {3, 7};

// Each row pins which members its type writes. The string row has index 1, yet neither index nor
// bounds appear; the enum row writes its bounds 0 and 9; the point row writes its index but drops
// bounds 1 and 2. Type 42 has no name and becomes "unknown", a null label becomes an empty string,
// and null units become a JSON null.
const rt_edit_param_desc kParams[] = {
    {"name", "Name \"quoted\" \\ here", RT_EDIT_PARAM_STRING, 1, 0, 0, nullptr, 0, nullptr,
     nullptr, "es_name"},
    {"mode", "Mode", RT_EDIT_PARAM_ENUM, 2, 0, 9, "enum", 2, kChoices, kChoiceIds, nullptr},
    {"pt", "Point", RT_EDIT_PARAM_POINT, 3, 1, 2, "length", 0, nullptr, nullptr, nullptr},
    {"odd", nullptr, 42, 4, 0, 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Canonical names come from labels: "(Set) the  "thing"!" gives set_the_thing, so letters are
// lowered, a run of spaces and punctuation becomes one underscore, and none is left at either end.
// Only command 102, with a single parameter, gets that parameter's name as an alias; those with
// zero and four get an empty list.
const rt_edit_cmd_desc kCmds[] = {
    {101, "(Set) the  \"thing\"!", "geometry", 0, nullptr, 1, 5, nullptr},
    {102, "Pick", "selection", 1, kParams, 0, 6, "a,b"},
    {103, "All", "data", 4, kParams, 0, 7, nullptr},
};

const rt_edit_prim_desc kDesc = {"demo", "Demo \\ Type", 3, kCmds};

// The whole text is compared, so member order, indentation and commas all count. An empty params
// list still closes on its own line, while empty aliases stay on one.
TEST(EditDesc, ExactLayout) {
    const char *expected =
        "{\n"
        "  \"prim_type\": \"demo\",\n"
        "  \"prim_label\": \"Demo \\\\ Type\",\n"
        "  \"commands\": [\n"
        "    {\n"
        "      \"cmd_id\": 101,\n"
        "      \"canonical_name\": \"set_the_thing\",\n"
        "      \"aliases\": [],\n"
        "      \"label\": \"(Set) the  \\\"thing\\\"!\",\n"
        "      \"category\": \"geometry\",\n"
        "      \"interactive\": true,\n"
        "      \"display_order\": 5,\n"
        "      \"params\": [\n"
        "      ]\n"
        "    },\n"
        "    {\n"
        "      \"cmd_id\": 102,\n"
        "      \"canonical_name\": \"pick\",\n"
        "      \"aliases\": [\"name\"],\n"
        "      \"label\": \"Pick\",\n"
        "      \"category\": \"selection\",\n"
        "      \"interactive\": false,\n"
        "      \"display_order\": 6,\n"
        "      \"params\": [\n"
        "        {\n"
        "          \"name\": \"name\",\n"
        "          \"label\": \"Name \\\"quoted\\\" \\\\ here\",\n"
        "          \"type\": \"string\",\n"
        "          \"units\": null,\n"
        "          \"prim_field\": \"es_name\"\n"
        "        }\n"
        "      ]\n"
        "    },\n"
        "    {\n"
        "      \"cmd_id\": 103,\n"
        "      \"canonical_name\": \"all\",\n"
        "      \"aliases\": [],\n"
        "      \"label\": \"All\",\n"
        "      \"category\": \"data\",\n"
        "      \"interactive\": false,\n"
        "      \"display_order\": 7,\n"
        "      \"params\": [\n"
        "        {\n"
        "          \"name\": \"name\",\n"
        "          \"label\": \"Name \\\"quoted\\\" \\\\ here\",\n"
        "          \"type\": \"string\",\n"
        "          \"units\": null,\n"
        "          \"prim_field\": \"es_name\"\n"
        "        },\n"
        "        {\n"
        "          \"name\": \"mode\",\n"
        "          \"label\": \"Mode\",\n"
        "          \"type\": \"enum\",\n"
        "          \"index\": 2,\n"
        "          \"min\": 0,\n"
        "          \"max\": 9,\n"
        "          \"units\": \"enum\",\n"
        "          \"enum_labels\": [\"first\",\"second\"],\n"
        "          \"enum_ids\": [3,7]\n"
        "        },\n"
        "        {\n"
        "          \"name\": \"pt\",\n"
        "          \"label\": \"Point\",\n"
        "          \"type\": \"point\",\n"
        "          \"index\": 3,\n"
        "          \"units\": \"length\"\n"
        "        },\n"
        "        {\n"
        "          \"name\": \"odd\",\n"
        "          \"label\": \"\",\n"
        "          \"type\": \"unknown\",\n"
        "          \"index\": 4,\n"
        "          \"units\": null\n"
        "        }\n"
        "      ]\n"
        "    }\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(to_json(&kDesc), expected);
}

// One writer serves all the refused calls that get one, so the single length check at the end
// covers them together.
TEST(EditDesc, NullArgumentsWriteNothing) {
    zu_vls out = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_edit_prim_desc_to_json(nullptr, &kDesc), 1);
    EXPECT_EQ(rt_edit_prim_desc_to_json(&out, nullptr), 1);
    EXPECT_EQ(rt_edit_type_to_json(nullptr, ID_TGC), 1);
    for (int id : {47, -1, ID_POLY, ID_GRIP, ID_NULL, ID_MATERIAL}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rt_edit_type_to_json(&out, id), 1);
    }
    EXPECT_EQ(zu_vls_strlen(&out), 0u);
    zu_vls_free(&out);
}

TEST(EditDesc, ConeAndCylinderDescriptors) {
    const rt_edit_prim_desc *tgc = EDOBJ[ID_TGC].ft_edit_desc();
    ASSERT_NE(tgc, nullptr);
    EXPECT_STREQ(tgc->prim_type, "tgc");
    // This must stop the test on failure, because the loop and the cmds[6] check index the array
    // by this count.
    ASSERT_EQ(tgc->ncmd, 17);
    for (int i = 0; i < tgc->ncmd; i++) {
        // Orders run in steps of ten from 10 for the first command to 170 for the seventeenth.
        EXPECT_EQ(tgc->cmds[i].display_order, 10 * (i + 1));
        EXPECT_TRUE(tgc->cmds[i].interactive);
        EXPECT_EQ(tgc->cmds[i].params[0].index, 0);
    }
    EXPECT_STREQ(tgc->cmds[6].applies_to, "tgc,tec");

    zu_vls out = ZU_VLS_EMPTY;
    ASSERT_EQ(rt_edit_type_to_json(&out, ID_TGC), 0);
    const std::string j = zu_vls_cstr(&out);
    EXPECT_NE(j.find("\"canonical_name\": \"set_h_move_v_adj_a_b\""), std::string::npos);
    // The pattern spans the line break and indentation, which ties the alias to this command and
    // not to another one.
    EXPECT_NE(j.find("\"canonical_name\": \"set_h\",\n      \"aliases\": [\"h\"]"),
              std::string::npos);
    EXPECT_NE(j.find("\"min\": 1e-10"), std::string::npos);
    // The rotation's vector parameter has neither bound.
    const size_t rot = j.find("\"name\": \"rot_xyz\"");
    // A missing name would make the next search start at npos and find nothing, so that check
    // would pass without testing anything.
    ASSERT_NE(rot, std::string::npos);
    // The search runs to the end of the text, so no parameter listed after this one may have a
    // lower bound either.
    EXPECT_EQ(j.find("\"min\"", rot), std::string::npos);
    EXPECT_EQ(j.find("applies"), std::string::npos);

    // Emptied so that the searches below cannot match text left from the cone's listing.
    zu_vls_trunc(&out, 0);
    ASSERT_EQ(rt_edit_type_to_json(&out, ID_REC), 0);
    const std::string r = zu_vls_cstr(&out);
    EXPECT_NE(r.find("\"prim_label\": \"Right Elliptic Cylinder\""), std::string::npos);
    EXPECT_NE(r.find("\"canonical_name\": \"set_radius_2\",\n      \"aliases\": [\"r2\"]"),
              std::string::npos);
    EXPECT_NE(r.find("\"interactive\": false"), std::string::npos);
    zu_vls_free(&out);
}

}  // namespace
