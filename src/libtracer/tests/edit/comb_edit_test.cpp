// The combination editor: member commands on the flattened member list, the region data, the
// write-back after every command and the refusals.

#include <tracer/comb.h>
#include <tracer/comb_edit.h>
#include <tracer/tree.h>

#include "bound_fixture.h"

namespace {

// Leaves by name, operators as "(u a b)", "(- a b)", "(+ a b)"; "null" for no tree.
std::string leaves(const union tree *tp) {
    if (!tp) return "null";
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            return tp->tr_l.tl_name;
        case OP_UNION:
            return "(u " + leaves(tp->tr_b.tb_left) + " " + leaves(tp->tr_b.tb_right) + ")";
        case OP_SUBTRACT:
            return "(- " + leaves(tp->tr_b.tb_left) + " " + leaves(tp->tr_b.tb_right) + ")";
        case OP_INTERSECT:
            return "(+ " + leaves(tp->tr_b.tb_left) + " " + leaves(tp->tr_b.tb_right) + ")";
        default:
            return "?";
    }
}

}  // namespace

class CombEdit : public BoundEdit {
  protected:
    void SetUp() override {
        BoundEdit::SetUp();
        db_.comb("one", "l frustum");
        db_.comb("two", "u {l frustum} {l cyl}");
        db_.comb("empty", nullptr);
    }

    // The stored combination, read again (the caller frees it with rt_db_free_internal).
    rt_comb_internal *stored(const char *name, rt_db_internal *ip) {
        directory *dp = db_lookup(db_.dbip(), name, 0);
        EXPECT_NE(dp, nullptr);
        EXPECT_GE(rt_db_get_internal(ip, dp, db_.dbip(), nullptr), 0);
        return static_cast<rt_comb_internal *>(ip->idb_ptr);
    }
    std::string stored_tree(const char *name) {
        rt_db_internal ip;
        const std::string t = leaves(stored(name, &ip)->tree);
        rt_db_free_internal(&ip);
        return t;
    }
    static rt_comb_edit *state(rt_edit *s) { return static_cast<rt_comb_edit *>(s->prim_state); }
};

TEST_F(CombEdit, DeletingTheOnlyMemberWritesACombinationWithoutTree) {
    rt_edit *s = open("one");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(edit(s, ECMD_COMB_DEL_MEMBER, {0}), 0);
    EXPECT_EQ(std::string(zu_vls_cstr(s->msgs)), "DEL_MEMBER: index 0 deleted from 'one'\n");
    EXPECT_EQ(stored_tree("one"), "null");
    // The write released the internal.
    EXPECT_EQ(s->internal.idb_minor_type, -1);
}

TEST_F(CombEdit, AddingMembersRebuildsTheTreeInOrder) {
    rt_edit *s = open("empty");
    zu_vls_strcpy(&state(s)->es_name, "cyl");
    EXPECT_EQ(edit(s, ECMD_COMB_ADD_MEMBER, {OP_UNION}), 0);
    EXPECT_EQ(std::string(zu_vls_cstr(s->msgs)), "ADD_MEMBER: 'cyl' added to 'empty' (op=2)\n");
    EXPECT_EQ(stored_tree("empty"), "cyl");

    s = open("two");
    zu_vls_strcpy(&state(s)->es_name, "frustum");
    state(s)->es_mat_valid = 1;
    state(s)->es_mat[3] = 5.0;
    EXPECT_EQ(edit(s, ECMD_COMB_ADD_MEMBER, {OP_SUBTRACT}), 0);
    EXPECT_EQ(stored_tree("two"), "(- (u frustum cyl) frustum)");
    rt_db_internal ip;
    rt_comb_internal *c = stored("two", &ip);
    ASSERT_NE(c->tree->tr_b.tb_right->tr_l.tl_mat, nullptr);
    EXPECT_EQ(c->tree->tr_b.tb_right->tr_l.tl_mat[3], 5.0);
    rt_db_free_internal(&ip);
}

TEST_F(CombEdit, MemberCommandRefusals) {
    rt_edit *s = open("two");
    struct Case {
        int flag;
        std::vector<double> vals;
        const char *msg;
    };
    const Case cases[] = {
        {ECMD_COMB_ADD_MEMBER, {}, "ERROR: ECMD_COMB_ADD_MEMBER: boolean op required in e_para[0]\n"},
        {ECMD_COMB_ADD_MEMBER, {2}, "ERROR: ECMD_COMB_ADD_MEMBER: member name not set in es_name\n"},
        {ECMD_COMB_DEL_MEMBER, {2}, "ERROR: ECMD_COMB_DEL_MEMBER: index 2 out of range [0, 2)\n"},
        {ECMD_COMB_DEL_MEMBER, {-1}, "ERROR: ECMD_COMB_DEL_MEMBER: index -1 out of range [0, 2)\n"},
        // The operator is checked before the index.
        {ECMD_COMB_SET_OP, {9, 5}, "ERROR: ECMD_COMB_SET_OP: invalid boolean op 5\n"},
        {ECMD_COMB_SET_OP, {9, 3}, "ERROR: ECMD_COMB_SET_OP: index 9 out of range [0, 2)\n"},
        {ECMD_COMB_SET_OP, {1}, "ERROR: ECMD_COMB_SET_OP: need member_index and new_op in e_para[0..1] (e_inpara=1)\n"},
        {ECMD_COMB_SET_MATRIX, std::vector<double>(16, 0.0),
         "ERROR: ECMD_COMB_SET_MATRIX: member_index + 16 matrix values required (e_inpara=16, need 17)\n"},
        {ECMD_COMB_SET_COLOR, {1, 2}, "ERROR: ECMD_COMB_SET_COLOR: e_inpara must be 0 (clear) or 3 (R G B)\n"},
        {ECMD_COMB_SET_LOS, {}, "ERROR: ECMD_COMB_SET_LOS: los required in e_para[0]\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(edit(s, c.flag, c.vals), 1);
        EXPECT_EQ(std::string(zu_vls_cstr(s->msgs)), c.msg);
        EXPECT_EQ(s->internal.idb_minor_type, ID_COMBINATION);  // nothing written
    }
    EXPECT_EQ(stored_tree("two"), "(u frustum cyl)");
}

TEST_F(CombEdit, SetOpAndMatrixChangeTheIndexedMember) {
    rt_edit *s = open("two");
    EXPECT_EQ(edit(s, ECMD_COMB_SET_OP, {1, OP_INTERSECT}), 0);
    EXPECT_EQ(stored_tree("two"), "(+ frustum cyl)");
    s = open("two");
    std::vector<double> vals = {0, 1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(edit(s, ECMD_COMB_SET_MATRIX, vals), 0);
    rt_db_internal ip;
    rt_comb_internal *c = stored("two", &ip);
    ASSERT_NE(c->tree->tr_b.tb_left->tr_l.tl_mat, nullptr);
    EXPECT_EQ(c->tree->tr_b.tb_left->tr_l.tl_mat[3], 7.0);
    rt_db_free_internal(&ip);
}

TEST_F(CombEdit, RegionData) {
    rt_edit *s = open("one");
    EXPECT_EQ(edit(s, ECMD_COMB_SET_COLOR, {300, 0, 0}), 0);
    EXPECT_EQ(std::string(zu_vls_cstr(s->msgs)), "SET_COLOR: rgb=(300,0,0) in 'one'\n");
    rt_db_internal ip;
    rt_comb_internal *c = stored("one", &ip);
    EXPECT_EQ(c->rgb_set, 1);
    EXPECT_EQ(c->rgb[0], 44);
    rt_db_free_internal(&ip);

    struct Case {
        int flag;
        double value;
        const char *report;
    };
    const Case cases[] = {
        {ECMD_COMB_SET_REGION, 1, "SET_REGION: region_flag=1 in 'one'\n"},
        {ECMD_COMB_SET_REGION_ID, 1234, "SET_REGION_ID: region_id=1234 in 'one'\n"},
        {ECMD_COMB_SET_AIRCODE, 3, "SET_AIRCODE: aircode=3 in 'one'\n"},
        {ECMD_COMB_SET_LOS, 50, "SET_LOS: los=50 in 'one'\n"},
    };
    for (const Case &k : cases) {
        s = open("one");
        EXPECT_EQ(edit(s, k.flag, {k.value}), 0);
        EXPECT_EQ(std::string(zu_vls_cstr(s->msgs)), k.report);
    }
    s = open("one");
    zu_vls_strcpy(&state(s)->es_shader, "plastic");
    EXPECT_EQ(edit(s, ECMD_COMB_SET_SHADER, {}), 0);
    c = stored("one", &ip);
    EXPECT_EQ(c->region_id, 1234);
    EXPECT_EQ(c->aircode, 3);
    EXPECT_EQ(c->los, 50);
    EXPECT_EQ(c->region_flag, 1);
    EXPECT_STREQ(zu_vls_cstr(&c->shader), "plastic");
    rt_db_free_internal(&ip);
}

TEST_F(CombEdit, WithoutSourceDatabaseEveryCommandIsRefused) {
    rt_edit *s = open("two");
    auto *c = static_cast<rt_comb_internal *>(s->internal.idb_ptr);
    c->src_dbip = nullptr;
    for (int flag = ECMD_COMB_ADD_MEMBER; flag <= ECMD_COMB_SET_LOS; flag++) {
        EXPECT_EQ(edit(s, flag, {0, 2}), 1) << flag;
        EXPECT_EQ(std::string(zu_vls_cstr(s->msgs)),
                  "ERROR: comb src_dbip not set \u2014 cannot edit members\n");
    }
    EXPECT_EQ(comb_write_back(s), 1);
}

TEST_F(CombEdit, AfterAWriteTheContextHoldsNoObject) {
    rt_edit *s = open("one");
    KeyLog log;
    log.attach(s);
    rt_edit_set_edflag(s, ECMD_COMB_SET_REGION_ID);
    s->e_para[0] = 7;
    s->e_inpara = 1;
    rt_edit_process(s);
    EXPECT_EQ(log.messages.find("SET_REGION_ID: region_id=7 in 'one'\n"), 0u);

    log.clear();
    VSET(s->keypoint_pos, 1, 2, 3);
    rt_edit_set_edflag(s, ECMD_COMB_SET_LOS);
    rt_edit_process(s);
    EXPECT_NE(log.messages.find("rt_edit_process:  unknown edflag = 12012.\n"), std::string::npos);
    EXPECT_VEC(s->keypoint_pos, 0, 0, 0);
}

TEST_F(CombEdit, ModesAndMenu) {
    rt_edit *s = open("one");
    EDOBJ[ID_COMBINATION].ft_set_edit_mode(s, ECMD_COMB_DEL_MEMBER);
    EXPECT_EQ(s->edmode, 5);
    EDOBJ[ID_COMBINATION].ft_set_edit_mode(s, ECMD_COMB_SET_MATRIX);
    EXPECT_EQ(s->edmode, 1);
    EDOBJ[ID_COMBINATION].ft_set_edit_mode(s, ECMD_COMB_SET_LOS);
    EXPECT_EQ(s->edmode, 2);
    edit_menu_row *menu = EDOBJ[ID_COMBINATION].ft_menu_item(&tol_);
    EXPECT_STREQ(menu[0].menu_string, "COMB MENU");
    EXPECT_STREQ(menu[12].menu_string, "Set LOS");
    EXPECT_EQ(menu[13].menu_func, nullptr);
}

TEST_F(CombEdit, CorruptSourceDatabaseIsFatal) {
    rt_edit *s = open("one");
    auto *c = static_cast<rt_comb_internal *>(s->internal.idb_ptr);
    db_i *real = c->src_dbip;
    alignas(8) uint32_t bogus[64] = {0x12345678u};
    c->src_dbip = reinterpret_cast<db_i *>(bogus);
    EXPECT_DEATH(edit(s, ECMD_COMB_SET_LOS, {1}), "s/b struct db_i");
    c->src_dbip = real;
}
