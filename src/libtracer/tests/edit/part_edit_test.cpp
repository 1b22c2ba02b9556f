// The particle editor's end radii: a typed value scales a radius to the new value, and a radius
// of zero, which no factor can scale, takes the typed value outright.

#include <gtest/gtest.h>
#include <tracer/prim/part.h>
#include <tracer/prim/quadric_edit.h>

#include "prim_edit_fixture.h"

namespace {

class ParticleEditor : public PrimEditDb {
  protected:
    void SetUp() override {
        PrimEditDb::SetUp();
        const point_t o = {0, 0, 0};
        const vect_t h = {0, 0, 4};
        ASSERT_EQ(mk_particle(wdb_, "part", o, h, 1, 0.5), 0);
    }
    static rt_part_internal *part(rt_edit *s) {
        return static_cast<rt_part_internal *>(s->internal.idb_ptr);
    }
};

TEST_F(ParticleEditor, EndRadiiTakeTheTypedValue) {
    struct Case {
        const char *name;
        int code;
        double vrad, hrad;  // before the command
        double value;
        double want_vrad, want_hrad;
    } cases[] = {
        {"v radius scaled", ECMD_PART_SET_VRAD, 1, 0.5, 3, 3, 0.5},
        {"h radius scaled", ECMD_PART_SET_HRAD, 1, 0.5, 2, 1, 2},
        {"zero v radius", ECMD_PART_SET_VRAD, 0, 0.5, 2, 2, 0.5},
        {"zero h radius", ECMD_PART_SET_HRAD, 1, 0, 0.25, 1, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_edit *s = edit("part");
        ASSERT_NE(s, nullptr);
        rt_part_internal *p = part(s);
        p->part_vrad = c.vrad;
        p->part_hrad = c.hrad;
        EXPECT_EQ(apply(s, ID_PARTICLE, c.code, {c.value}), 0);
        EXPECT_EQ(msgs(s), "");
        EXPECT_NEAR(p->part_vrad, c.want_vrad, 1e-12);
        EXPECT_NEAR(p->part_hrad, c.want_hrad, 1e-12);
        EXPECT_VEC(p->part_H, 0, 0, 4);
    }
}

TEST_F(ParticleEditor, ZeroRadiusWithoutATypedValueStaysZero) {
    rt_edit *s = edit("part");
    ASSERT_NE(s, nullptr);
    part(s)->part_vrad = 0;
    rt_edit_set_edflag(s, ECMD_PART_SET_VRAD);
    s->e_inpara = 0;
    s->es_scale = 2;  // a pending mouse factor
    EXPECT_EQ(EDOBJ[ID_PARTICLE].ft_edit(s), 0);
    EXPECT_EQ(part(s)->part_vrad, 0.0);
}

}  // namespace
