// Point-cloud point helpers: format strings, guesses, setters and the point list.

#include <gtest/gtest.h>

#include <string>

#include <geocmd/pnts_util.h>
#include <zu/malloc.h>

#include "../geocmd_fixture.h"

namespace {

// Calls the point helpers directly, with no command and no database. The format tests map letters
// or a number count to a point kind. The record tests allocate a point of a kind, fill or copy it
// through functions that are told the same kind, and link it into a cloud built by hand, whose
// head must be initialised before a point is added. Records made here are released with zu_free()
// by the test itself.
TEST(PntsFormat, TypeFromLetters) {
    struct Case {
        const char *fmt;
        rt_pnt_type type;
    };
    // Letter order and repeats do not matter, and unknown letters such as q are ignored. A group
    // counts only when complete: "xyzijkrg" lacks b and stays a normal point, while "xyzij s"
    // lacks k and is left with its scale. Without all of x, y and z the kind is unknown, as it is
    // for a null string.
    const Case cases[] = {
        {"zyxbgr", RT_PNT_TYPE_COL},     {"xyzq", RT_PNT_TYPE_PNT},
        {"xy", RT_PNT_UNKNOWN},          {"", RT_PNT_UNKNOWN},
        {nullptr, RT_PNT_UNKNOWN},       {"xyzs", RT_PNT_TYPE_SCA},
        {"xyzsrgb", RT_PNT_TYPE_COL_SCA}, {"kjizyx", RT_PNT_TYPE_NRM},
        {"xyzijkrg", RT_PNT_TYPE_NRM},   {"xyzijkrgb", RT_PNT_TYPE_COL_NRM},
        {"sxyzijk", RT_PNT_TYPE_SCA_NRM}, {"xxyyzzijksrgb", RT_PNT_TYPE_COL_SCA_NRM},
        {"xyzij s", RT_PNT_TYPE_SCA},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_ged_pnts_fmt_type(c.fmt), c.type) << (c.fmt ? c.fmt : "(null)");
    // Every default format names its own kind.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(_ged_pnts_fmt_type(_ged_pnt_default_fmt_str(static_cast<rt_pnt_type>(t))), t);
    // The unknown kind has no format string, so callers must expect null here.
    EXPECT_EQ(_ged_pnt_default_fmt_str(RT_PNT_UNKNOWN), nullptr);
}

TEST(PntsFormat, GuessFromCount) {
    // The index is the number count and the value the kind, with 8 where no kind fits. Colour (1)
    // and scale with normal (6) never appear: they need 6 and 7 numbers, and those counts go to
    // kinds 4 and 3 with a warning.
    const int expect[12] = {8, 8, 8, 0, 2, 8, 4, 3, 8, 5, 7, 8};
    for (int n = 0; n < 12; ++n) {
        // A new capture for each count keeps one count's warning out of the next comparison.
        geocmd_test::LogCapture log;
        EXPECT_EQ(_ged_pnts_fmt_guess(n), expect[n]) << n;
        if (n == 6)
            EXPECT_EQ(log.text(),
                      "Warning - found 6 numbers, which is ambiguous - assuming RT_PNT_TYPE_NRM.  To "
                      "read in as RT_PNT_TYPE_COL, specify the format string \"xyzrgb\"\n");
        else if (n == 7)
            EXPECT_NE(log.text().find("assuming RT_PNT_TYPE_COL_SCA"), std::string::npos);
        else
            EXPECT_EQ(log.text(), "") << n;
    }
}

// Once the kind is known a count is no longer ambiguous: 6 fits both colour and normal. The full
// kind needs 3 + 3 + 1 + 3 = 10 numbers.
TEST(PntsFormat, MatchCount) {
    EXPECT_EQ(_ged_pnts_fmt_match(RT_PNT_TYPE_NRM, 6), 1);
    EXPECT_EQ(_ged_pnts_fmt_match(RT_PNT_TYPE_COL, 6), 1);
    EXPECT_EQ(_ged_pnts_fmt_match(RT_PNT_TYPE_COL_SCA_NRM, 10), 1);
    EXPECT_EQ(_ged_pnts_fmt_match(RT_PNT_TYPE_COL_SCA_NRM, 9), 0);
    EXPECT_EQ(_ged_pnts_fmt_match(RT_PNT_UNKNOWN, 3), 0);
    EXPECT_EQ(_ged_pnts_fmt_match(RT_PNT_TYPE_PNT, 11), 0);
}

TEST(PntsPoint, SettersTouchOnlyTheKindsMembers) {
    // The cast must name the struct that belongs to the kind passed in, since the allocator
    // returns an untyped record. The zero checks below also rely on new records starting out
    // cleared.
    auto *p = static_cast<pnt_color_normal *>(_ged_pnts_new_pnt(RT_PNT_TYPE_COL_NRM));
    ASSERT_NE(p, nullptr);
    _ged_pnt_v_set(p, RT_PNT_TYPE_COL_NRM, 'y', 2.0);
    _ged_pnt_c_set(p, RT_PNT_TYPE_COL_NRM, 'b', 0.5);
    _ged_pnt_n_set(p, RT_PNT_TYPE_COL_NRM, 'k', 1.0);
    _ged_pnt_s_set(p, RT_PNT_TYPE_COL_NRM, 's', 9.0);  // the kind has no scale
    // A letter that names no coordinate is ignored.
    _ged_pnt_v_set(p, RT_PNT_TYPE_COL_NRM, 'q', 7.0);
    EXPECT_EQ(p->v[0], 0.0);
    EXPECT_EQ(p->v[1], 2.0);
    // The letter picks the slot, b being the third, and the value is stored as given without
    // scaling.
    EXPECT_EQ(p->c.zuc_rgb[2], 0.5);
    EXPECT_EQ(p->n[2], 1.0);
    EXPECT_EQ(p->n[0], 0.0);
    zu_free(p, "point");

    auto *s = static_cast<pnt_scale *>(_ged_pnts_new_pnt(RT_PNT_TYPE_SCA));
    _ged_pnt_s_set(s, RT_PNT_TYPE_SCA, 's', 3.0);
    _ged_pnt_n_set(s, RT_PNT_TYPE_SCA, 'i', 5.0);  // no normal: the record stays as it was
    // pnt_scale has no normal member, so the setter must go by the kind; a write would land
    // outside the member it was meant for.
    EXPECT_EQ(s->s, 3.0);
    zu_free(s, "point");
    EXPECT_EQ(_ged_pnts_new_pnt(RT_PNT_UNKNOWN), nullptr);
}

TEST(PntsPoint, DuplicateCarriesEveryMember) {
    auto *p = static_cast<pnt_color_normal *>(_ged_pnts_new_pnt(RT_PNT_TYPE_COL_NRM));
    // Positions are 1 2 3, colours 0 0.25 0.5 and normals 0 -1 -2, so a copy that mixed up members
    // would show.
    for (int i = 0; i < 3; ++i) {
        p->v[i] = i + 1;
        p->c.zuc_rgb[i] = 0.25 * i;
        p->n[i] = -i;
    }
    auto *d = static_cast<pnt_color_normal *>(_ged_pnts_dup(p, RT_PNT_TYPE_COL_NRM));
    ASSERT_NE(d, nullptr);
    // The copy is a record of its own, which is why both are freed below.
    ASSERT_NE(d, p);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->v[i], p->v[i]);
        EXPECT_EQ(d->c.zuc_rgb[i], p->c.zuc_rgb[i]);
        EXPECT_EQ(d->n[i], p->n[i]);
    }
    EXPECT_EQ(_ged_pnts_dup(p, RT_PNT_UNKNOWN), nullptr);
    zu_free(d, "point");
    zu_free(p, "point");
}

TEST(PntsList, NewestPointComesFirst) {
    rt_pnts_internal cloud{};
    cloud.type = RT_PNT_TYPE_PNT;
    // The head is an ordinary point record whose link anchors the list; its coordinates are not
    // part of the cloud.
    cloud.point = _ged_pnts_new_pnt(RT_PNT_TYPE_PNT);
    _ged_pnts_init_head_pnt(&cloud);
    auto *head = static_cast<zu_list *>(cloud.point);
    EXPECT_EQ(head->magic, ZU_LIST_HEAD_MAGIC);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(head));
    pnt *pts[3];
    for (int i = 0; i < 3; ++i) {
        pts[i] = static_cast<pnt *>(_ged_pnts_new_pnt(RT_PNT_TYPE_PNT));
        pts[i]->v[0] = i;
        _ged_pnts_add(&cloud, pts[i]);
    }
    std::vector<double> order;
    // The cast works because the link is the first member of pnt. Points are inserted right after
    // the head, so adding 0, 1, 2 reads back as 2, 1, 0.
    for (zu_list *l = head->forw; l != head; l = l->forw) order.push_back(((pnt *)l)->v[0]);
    EXPECT_EQ(order, (std::vector<double>{2, 1, 0}));
    // The first point added is the tail, which shows that the backward links are kept as well.
    EXPECT_EQ(head->back, &pts[0]->l);
    for (pnt *p : pts) zu_free(p, "point");
    zu_free(cloud.point, "point");
}

// gtest runs each EXPECT_DEATH statement in a child process, so the aborted calls leave this
// test's own objects unchanged.
TEST(PntsListDeathTest, MissingHeadOrPointIsFatal) {
    rt_pnts_internal cloud{};
    cloud.type = RT_PNT_TYPE_NRM;
    EXPECT_DEATH(_ged_pnts_init_head_pnt(&cloud), "ZU_ASSERT FAILED");
    pnt_normal p{};
    EXPECT_DEATH(_ged_pnts_add(&cloud, &p), "ZU_ASSERT FAILED");
    pnt_normal head{};
    cloud.point = &head;
    // With a valid head in place, the null point is the one thing left that can stop the next
    // call.
    _ged_pnts_init_head_pnt(&cloud);
    EXPECT_DEATH(_ged_pnts_add(&cloud, nullptr), "ZU_ASSERT FAILED");
    // Unknown kinds and a missing cloud are left alone.
    rt_pnts_internal unknown{};
    unknown.type = RT_PNT_UNKNOWN;
    // This cloud has no head record either, yet the call returns: the kind is looked at before the
    // head is required.
    _ged_pnts_init_head_pnt(&unknown);
    _ged_pnts_init_head_pnt(nullptr);
}

}  // namespace
