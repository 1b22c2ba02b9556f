// Points, vectors, intervals, boxes, arrays, strings and the text log.
#include <brepkit/brepkit.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(BkValues, VectorsUnitizeAndCompareDirections) {
    ON_3dVector v(3.0, 0.0, 4.0);
    EXPECT_DOUBLE_EQ(v.Length(), 5.0);
    ASSERT_TRUE(v.Unitize());
    EXPECT_DOUBLE_EQ(v.z, 0.8);
    ON_3dVector zero;
    EXPECT_FALSE(zero.Unitize());
    // Huge coordinates do not overflow the length.
    EXPECT_DOUBLE_EQ(ON_3dVector(3e300, 4e300, 0.0).Length(), 5e300);

    // The tolerance is an angle in radians. ON_PI / 1800 is a tenth of a degree, about 0.00175,
    // which admits a slope of 0.001 but not 0.01. A zero vector has no direction and answers 0.
    struct Case {
        const char *name;
        ON_3dVector a, b;
        double tol;
        int expect;
    } cases[] = {
        {"same", {1, 0, 0}, {2, 0, 0}, 0.01, 1},
        {"opposite", {1, 0, 0}, {-3, 0, 0}, 0.01, -1},
        {"within tolerance", {1, 0, 0}, {1, 0.001, 0}, ON_PI / 1800.0, 1},
        {"outside tolerance", {1, 0, 0}, {1, 0.01, 0}, ON_PI / 1800.0, 0},
        {"zero vector", {0, 0, 0}, {1, 0, 0}, 0.01, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.IsParallelTo(c.b, c.tol), c.expect);
    }

    // The normals include axis directions, where two coordinates are zero, and lengths other than
    // 1; the perpendicular must still be a unit vector.
    for (ON_3dVector n : {ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0), ON_3dVector(1, 2, 3), ON_3dVector(-5, 0, 0)}) {
        ON_3dVector p;
        ASSERT_TRUE(p.PerpendicularTo(n));
        EXPECT_NEAR(p * n, 0.0, 1e-15);
        EXPECT_NEAR(p.Length(), 1.0, 1e-15);
    }
    EXPECT_TRUE(ON_3dVector::UnsetVector.IsUnset());
    EXPECT_TRUE(ON_3dPoint::UnsetPoint.IsUnset());
    EXPECT_FALSE(ON_3dPoint::UnsetPoint.IsValid());
}

TEST(BkValues, PointsFromRawCoordinatesAndHomogeneousForm) {
    const double pt[3] = {1.0, 2.0, 3.0};
    ON_3dPoint p(pt);
    EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
    // The fourth coordinate is a weight that divides the others, so (2,4,6) with weight 2 is the
    // point (1,2,3).
    EXPECT_EQ(ON_3dPoint(ON_4dPoint(2, 4, 6, 2)), ON_3dPoint(1, 2, 3));
    EXPECT_DOUBLE_EQ(ON_3dPoint(0, 0, 0).DistanceTo(ON_3dPoint(1, 2, 2)), 3.0);
    EXPECT_EQ(ON_3dPoint(ON_2dPoint(4, 5)), ON_3dPoint(4, 5, 0));
}

TEST(BkValues, IntervalsStartEmptyAndMapParameters) {
    ON_Interval e;
    EXPECT_TRUE(e.IsEmptyInterval());
    EXPECT_FALSE(e.IsValid());
    EXPECT_FALSE(e.Includes(0.0));

    ON_Interval d(2.0, 6.0);
    EXPECT_DOUBLE_EQ(d.ParameterAt(0.25), 3.0);
    EXPECT_DOUBLE_EQ(d.NormalizedParameterAt(5.0), 0.75);
    EXPECT_TRUE(d.Includes(2.0));
    // The second argument asks for the open interval, which leaves out the end 2.0 accepted just
    // above.
    EXPECT_FALSE(d.Includes(2.0, true));
    EXPECT_TRUE(d.Includes(ON_Interval(3, 4)));
    ON_Interval dec(6.0, 2.0);
    EXPECT_TRUE(dec.IsDecreasing());
    EXPECT_TRUE(dec.Includes(3.0));

    ON_Interval u;
    EXPECT_TRUE(u.Union(ON_Interval(1, 2)));
    EXPECT_TRUE(u.Union(ON_Interval(-1, 0)));
    // A union is the smallest interval that covers both, so the gap between 0 and 1 is filled.
    EXPECT_EQ(u, ON_Interval(-1, 2));
    ON_Interval i(0, 1);
    EXPECT_FALSE(i.Intersection(ON_Interval(2, 3)));
    EXPECT_TRUE(i.IsEmptyInterval());
    ON_Interval r(1, 3);
    // Reversing negates and swaps the ends: (1, 3) becomes (-3, -1), which is still increasing.
    r.Reverse();
    EXPECT_EQ(r, ON_Interval(-3, -1));
}

TEST(BkValues, BoxesStartEmptyAndTestPointsInclusively) {
    ON_BoundingBox box;
    EXPECT_FALSE(box.IsValid());
    // With true the box grows to take in the point instead of being replaced by it. The first call
    // also has to work on an empty box.
    box.Set(ON_3dPoint(0, 0, 0), true);
    box.Set(ON_3dPoint(1, 2, 3), true);
    ASSERT_TRUE(box.IsValid());
    EXPECT_TRUE(box.IsPointIn(ON_3dPoint(1, 2, 3)));
    EXPECT_FALSE(box.IsPointIn(ON_3dPoint(1, 2, 3), true));
    EXPECT_FALSE(box.IsPointIn(ON_3dPoint(1.5, 0, 0)));
    EXPECT_EQ(box.Diagonal(), ON_3dVector(1, 2, 3));
    // The nearest point of the box is its corner (1,2,3), leaving offsets 3 and 4 and so a
    // distance of 5. The boxes below are apart only in y, by 5 - 2 = 3.
    EXPECT_DOUBLE_EQ(box.MinimumDistanceTo(ON_3dPoint(4, 6, 3)), 5.0);
    EXPECT_DOUBLE_EQ(box.MinimumDistanceTo(ON_BoundingBox(ON_3dPoint(1, 5, 0), ON_3dPoint(2, 6, 1))), 3.0);

    ON_3dPoint c[8];
    ASSERT_TRUE(box.GetCorners(c));
    EXPECT_EQ(c[0], ON_3dPoint(0, 0, 0));
    // The corner order has z changing fastest and x slowest: the index is 4 for high x, plus 2 for
    // high y, plus 1 for high z.
    EXPECT_EQ(c[1], ON_3dPoint(0, 0, 3));
    EXPECT_EQ(c[4], ON_3dPoint(1, 0, 0));
    EXPECT_EQ(c[7], ON_3dPoint(1, 2, 3));

    ON_BoundingBox other(ON_3dPoint(0.5, 1, -1), ON_3dPoint(4, 4, 1));
    ON_BoundingBox meet = box;
    ASSERT_TRUE(meet.Intersection(other));
    EXPECT_EQ(meet.m_min, ON_3dPoint(0.5, 1, 0));
    EXPECT_EQ(meet.m_max, ON_3dPoint(1, 2, 1));
    ON_BoundingBox apart = box;
    EXPECT_FALSE(apart.Intersection(ON_BoundingBox(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6))));
    EXPECT_FALSE(apart.IsValid());
    EXPECT_TRUE(box.Includes(meet));
    EXPECT_FALSE(meet.Includes(box));
}

static int compare_doubles(const double *a, const double *b) { return *a < *b ? -1 : (*a > *b ? 1 : 0); }

TEST(BkValues, ArraysGrowInsertRemoveAndSort) {
    ON_SimpleArray<double> a;
    for (double v : {3.0, 1.0, 2.0}) a.Append(v);
    a.Insert(0, 5.0);
    a.Insert(9, 7.0);  // out of range: ignored
    ASSERT_EQ(a.Count(), 4);
    // Before sorting the array is 5, 3, 1, 2 and afterwards 1, 2, 3, 5. Removing index 1 then
    // leaves 1, 3, 5, which makes index 3 one past the end.
    a.QuickSort(compare_doubles);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[3], 5.0);
    a.Remove(1);
    EXPECT_EQ(a[1], 3.0);
    EXPECT_EQ(a.At(3), nullptr);
    EXPECT_EQ(a.At(-1), nullptr);
    ASSERT_NE(a.Last(), nullptr);
    EXPECT_EQ(*a.Last(), 5.0);

    ON_3dPointArray pts;
    pts.Append(ON_3dPoint(1, 1, 1));
    pts.Append(ON_3dPoint(-1, 2, 0));
    ON_BoundingBox box = pts.BoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(-1, 1, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 1));

    double v[] = {2.0, -1.0, 0.5};
    ON_qsort(v, 3, sizeof(double), reinterpret_cast<int (*)(const void *, const void *)>(compare_doubles));
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(v[2], 2.0);
}

TEST(BkValues, TextLogIndentsLinesIntoAString) {
    ON_wString w;
    {
        ON_TextLog log(w);
        log.Print("head %d\n", 1);
        log.PushIndent();
        // The indent applies to each line, not to each call, so both lines of this one text are
        // moved in.
        log.Print("a\nb\n");
        log.PopIndent();
        log.PopIndent();  // below zero: stays at zero
        log.Print("tail");
    }
    ON_String s(w);
    EXPECT_STREQ(s.Array(), "head 1\n  a\n  b\ntail");
    // The two escaped bytes are one character in UTF-8, so four bytes become three wide
    // characters, and converting back restores the bytes.
    ON_wString u("x\xC3\xA9y");
    EXPECT_EQ(u.Length(), 3);
    EXPECT_STREQ(ON_String(u).Array(), "x\xC3\xA9y");
    ON_String f;
    f.Format("%s=%g", "r", 0.5);
    EXPECT_STREQ(f, "r=0.5");
}

TEST(BkValues, BeginAndEndNest) {
    // The count belongs to the whole process and may not be zero here, so the expectations are
    // relative to it.
    int base = ON::BeginCount();
    ON::Begin();
    ON::Begin();
    EXPECT_EQ(ON::BeginCount(), base + 2);
    ON::End();
    ON::End();
    ON::End();  // an extra End does not go below zero
    EXPECT_EQ(ON::BeginCount(), base > 0 ? base - 1 : 0);
}
