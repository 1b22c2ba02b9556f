// Primitive helpers: tessellation tolerance floors, ellipse polylines, hyperbola refinement and
// number lists.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <tracer/prim_util.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvVar {
  public:
    // Copies the old value into a string before any change, since a later setenv or unsetenv may
    // invalidate the pointer getenv returned. A null value clears the variable for the object's
    // life.
    EnvVar(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        // had_ keeps a variable that was set to an empty string apart from one that was not set;
        // old_ is empty in both cases.
        if (old) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(TessTolClamp, AbsoluteFloor) {
    struct Case {
        const char *name;
        const char *env;  // RT_PRIM_MIN_ABS_TOL, null for unset
        double size, abs_in, abs_out;
        bool warns;
    };
    const Case cases[] = {
        {"sub-millimetre object", nullptr, 0.2, 0.001, 0.002, true},
        {"default floor", nullptr, 10.0, 0.0001, 0.0005, true},
        {"above the floor", nullptr, 10.0, 0.01, 0.01, false},
        {"zero size uses the default", nullptr, 0.0, 0.0, 0.0005, true},
        {"variable sets the floor", "0.01", 1.0, 0.001, 0.01, true},
        {"variable with trailing text", "0.01mm", 5.0, 0.001, 0.01, true},
        {"non-number ignored", "abc", 5.0, 0.0001, 0.0005, true},
        {"negative ignored", "-3", 5.0, 0.0001, 0.0005, true},
        {"variable ignored below 1 mm", "0.01", 0.5, 0.001, 0.005, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so each case's setting is undone before the next case starts.
        EnvVar env("RT_PRIM_MIN_ABS_TOL", c.env);
        LogCapture log;
        double abs_tol = c.abs_in;
        double norm_tol = 0.0;
        rt_prim_tess_tol_clamp(&abs_tol, &norm_tol, c.size);
        EXPECT_DOUBLE_EQ(abs_tol, c.abs_out);
        // A normal tolerance of zero must stay exactly zero while the absolute one is clamped.
        EXPECT_EQ(norm_tol, 0.0);
        // Comparing with 0 asks that the log begin with the warning. With no warning find returns
        // npos, which compares unequal and matches a false warns.
        EXPECT_EQ(log.text().find("Warning: tessellation abs tolerance clamped from") == 0,
                  c.warns);
    }
}

// Only a normal tolerance above zero and under the floor is raised: 0.0001 becomes 0.05 degrees,
// while 0 and -0.5 pass through unchanged.
TEST(TessTolClamp, NormalFloor) {
    struct Case {
        const char *name;
        const char *env;  // RT_PRIM_MIN_NORM_TOL
        double norm_in, norm_out;
    };
    // 0.05 * pi / 180, in radians.
    const double deg005 = 0.0008726646259971648;
    const Case cases[] = {
        {"raised to 0.05 degrees", nullptr, 0.0001, deg005},
        {"zero left alone", nullptr, 0.0, 0.0},
        {"two radians left alone", nullptr, 2.0, 2.0},
        {"negative left alone", nullptr, -0.5, -0.5},
        {"above the floor", nullptr, 0.1, 0.1},
        {"variable sets the floor", "0.2", 0.1, 0.2},
        {"bad variable ignored", "x", 0.0001, deg005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar env("RT_PRIM_MIN_NORM_TOL", c.env);
        LogCapture log;
        // Well above the default absolute floor of 0.0005, so only the normal tolerance is under
        // test here.
        double abs_tol = 1.0;
        double norm_tol = c.norm_in;
        rt_prim_tess_tol_clamp(&abs_tol, &norm_tol, 100.0);
        EXPECT_DOUBLE_EQ(norm_tol, c.norm_out);
        EXPECT_EQ(abs_tol, 1.0);
        // Exact comparison is sound because both numbers come straight from the table; a case
        // expects a warning just when its output differs from its input.
        bool raised = c.norm_out != c.norm_in;
        EXPECT_EQ(log.text().find("Warning: tessellation norm tolerance clamped from") == 0,
                  raised);
    }
}

// A value cached by the first call would make the second return 5e-4 again instead of 0.25.
TEST(TessTolClamp, MinAbsTolReadsTheVariableEachCall) {
    {
        EnvVar env("RT_PRIM_MIN_ABS_TOL", nullptr);
        EXPECT_DOUBLE_EQ(rt_prim_min_abs_tol(), 5e-4);
    }
    EnvVar env("RT_PRIM_MIN_ABS_TOL", "0.25");
    EXPECT_DOUBLE_EQ(rt_prim_min_abs_tol(), 0.25);
}

struct VlistCmd {
    int cmd;
    double x, y, z;
};

// Flattens the chunked list into one sequence in drawing order. Only the first nused entries of a
// chunk are read, and the results are copies that stay usable after the list is cleaned up.
std::vector<VlistCmd> commands(zu_list *head) {
    std::vector<VlistCmd> out;
    zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, head) {
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({vp->cmd[i], vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
    }
    return out;
}

// Four points give five commands, a move and four draws, because the start is repeated to close
// the curve. The points are 90 degrees apart and begin at -90 degrees, which is center - b.
TEST(VlistEllipse, ClosedPolylineOfNPoints) {
    zu_list freelist, head;
    ZU_LIST_INIT(&freelist);
    ZU_LIST_INIT(&head);
    point_t center = {0, 0, 0};
    vect_t a = {1, 0, 0}, b = {0, 1, 0};
    rt_vlist_ellipse(&freelist, &head, center, a, b, 4);

    const VlistCmd want[] = {
        {ZV_VLIST_LINE_MOVE, 0, -1, 0}, {ZV_VLIST_LINE_DRAW, 1, 0, 0},
        {ZV_VLIST_LINE_DRAW, 0, 1, 0},  {ZV_VLIST_LINE_DRAW, -1, 0, 0},
        {ZV_VLIST_LINE_DRAW, 0, -1, 0},
    };
    std::vector<VlistCmd> got = commands(&head);
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].cmd, want[i].cmd);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12);
        EXPECT_NEAR(got[i].z, want[i].z, 1e-12);
    }
    zv_vlist_cleanup(&head);
    zv_vlist_cleanup(&freelist);
}

// More points than one chunk holds spill into further chunks; a count below 1 draws nothing.
TEST(VlistEllipse, ManyPointsAndNoPoints) {
    zu_list freelist, head;
    ZU_LIST_INIT(&freelist);
    ZU_LIST_INIT(&head);
    point_t center = {5, 5, 5};
    vect_t a = {2, 0, 0}, b = {0, 0, 3};
    // The zero count runs first, while the list is still empty; after the 72-point call the
    // emptiness check would prove nothing.
    rt_vlist_ellipse(&freelist, &head, center, a, b, 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head));

    rt_vlist_ellipse(&freelist, &head, center, a, b, 72);
    std::vector<VlistCmd> got = commands(&head);
    ASSERT_EQ(got.size(), 73u);
    EXPECT_EQ(got.front().cmd, ZV_VLIST_LINE_MOVE);
    // Every point lies on the ellipse, and the polyline ends where it began.
    for (const VlistCmd &c : got) {
        // The axes are a = 2 along x and b = 3 along z, so u and v are the cosine and sine of the
        // point's angle and their squares sum to 1.
        double u = (c.x - 5) / 2, v = (c.z - 5) / 3;
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-12);
        EXPECT_DOUBLE_EQ(c.y, 5.0);
    }
    EXPECT_NEAR(got.back().x, got.front().x, 1e-12);
    EXPECT_NEAR(got.back().z, got.front().z, 1e-12);
    zv_vlist_cleanup(&head);
    zv_vlist_cleanup(&freelist);
}

// At a quarter turn the share of a vanishes and b counts in full: z = 3 + 4 = 7, with x and y
// those of the center.
TEST(EllipsePoint, AtAngle) {
    point_t out, center = {1, 2, 3};
    vect_t a = {2, 0, 0}, b = {0, 0, 4};
    rt_ellipse_pnt_at_angle(out, center, a, b, M_PI / 2);
    EXPECT_NEAR(out[0], 1, 1e-12);
    EXPECT_NEAR(out[1], 2, 1e-12);
    EXPECT_NEAR(out[2], 7, 1e-12);
}

// A two-node list from the apex (y 0, z 0) to (y 4, z on the curve).
struct HyperbolaList {
    rt_pnt_node *head;
    HyperbolaList(double a, double b, double y_end) {
        // Zero-filling already puts this node at the apex, as the curve gives z = -a + (a / b) * b
        // = 0 at y = 0. It also leaves the end node's next null, which terminates the list.
        head = (rt_pnt_node *)zu_calloc(1, sizeof(rt_pnt_node), "test node");
        auto *end = (rt_pnt_node *)zu_calloc(1, sizeof(rt_pnt_node), "test node");
        end->p[1] = y_end;
        // With a = 2, b = 3 and y_end = 4, the root is 5 and z = -2 + 10/3, about 1.333.
        end->p[2] = -a + (a / b) * sqrt(y_end * y_end + b * b);
        head->next = end;
    }
    // Walks the links as they stand at the end, so nodes inserted by a test are released too. The
    // next pointer is read before its node is freed.
    ~HyperbolaList() {
        while (head) {
            rt_pnt_node *next = head->next;
            zu_free(head, "test node");
            head = next;
        }
    }
    std::vector<rt_pnt_node> nodes() const {
        std::vector<rt_pnt_node> out;
        for (rt_pnt_node *p = head; p; p = p->next) out.push_back(*p);
        return out;
    }
};

// Three insertions between the two end nodes make five. Strictly rising y shows that new nodes
// were linked in order and none duplicates a neighbour.
TEST(HyperbolaInsert, PointsLieOnTheCurveInOrder) {
    const double a = 2, b = 3;
    HyperbolaList list(a, b, 4.0);
    EXPECT_EQ(rt_hyperbola_insert_pnts(list.head, 3, a, b), 3);
    std::vector<rt_pnt_node> nodes = list.nodes();
    ASSERT_EQ(nodes.size(), 5u);
    for (size_t i = 0; i < nodes.size(); i++) {
        SCOPED_TRACE(i);
        const rt_pnt_node &n = nodes[i];
        EXPECT_EQ(n.p[0], 0.0);
        double y = n.p[1];
        EXPECT_NEAR(n.p[2], -a + (a / b) * sqrt(y * y + b * b), 1e-12);
        if (i > 0) {
            EXPECT_GT(y, nodes[i - 1].p[1]);
        }
    }
}

// Inserting needs a segment between two nodes, so a null list or a lone node returns 0 and the
// node's next stays null.
TEST(HyperbolaInsert, ShortListsInsertNothing) {
    EXPECT_EQ(rt_hyperbola_insert_pnts(nullptr, 3, 1, 1), 0);
    rt_pnt_node single = {{0, 0, 0}, nullptr};
    EXPECT_EQ(rt_hyperbola_insert_pnts(&single, 3, 1, 1), 0);
    EXPECT_EQ(single.next, nullptr);
}

// With a null array pointer the function allocates the array and sets the length, and the caller
// frees it with zu_free.
TEST(TclList, IntArrays) {
    int *arr = nullptr;
    int len = 0;
    EXPECT_EQ(rt_tcl_list_to_int_array("1 2 3", &arr, &len), 3);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(arr[0], 1);
    EXPECT_EQ(arr[1], 2);
    EXPECT_EQ(arr[2], 3);
    zu_free(arr, "array");

    // A caller array: a shorter list keeps the surplus, a longer list is cut off, a bad word
    // keeps its slot.
    struct Case {
        const char *list;
        int ret;
        int want[3];
    };
    // The array holds 7, 8, 9 but is passed with length 2, so the final 9 detects a write past the
    // end. "5 x" returns 2 although x is not a number: its slot is counted but keeps the 8. Braces
    // around a single number are stripped, and 0x10 reads as 16.
    const Case cases[] = {
        {"1 2 3", 2, {1, 2, 9}},     {"4", 1, {4, 8, 9}}, {"5 x", 2, {5, 8, 9}},
        {"{6} 0x10", 2, {6, 16, 9}}, {"", 0, {7, 8, 9}},  {"{unbalanced", 0, {7, 8, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        int mine[3] = {7, 8, 9};
        int *p = mine;
        int n = 2;
        EXPECT_EQ(rt_tcl_list_to_int_array(c.list, &p, &n), c.ret);
        // A caller's array is filled in place: neither the pointer nor the length changes, even
        // when fewer elements are written.
        EXPECT_EQ(p, mine);
        EXPECT_EQ(n, 2);
        for (int i = 0; i < 3; i++) EXPECT_EQ(mine[i], c.want[i]) << "element " << i;
    }
    EXPECT_EQ(rt_tcl_list_to_int_array(nullptr, &arr, &len), 0);
}

TEST(TclList, FastfArrays) {
    fastf_t *arr = nullptr;
    // Starting at -1 shows that the 4 checked below was stored by the call.
    int len = -1;
    EXPECT_EQ(rt_tcl_list_to_fastf_array("1.5 {-2e3} 0.25 7", &arr, &len), 4);
    ASSERT_EQ(len, 4);
    EXPECT_DOUBLE_EQ(arr[0], 1.5);
    EXPECT_DOUBLE_EQ(arr[1], -2000.0);
    EXPECT_DOUBLE_EQ(arr[2], 0.25);
    EXPECT_DOUBLE_EQ(arr[3], 7.0);
    zu_free(arr, "array");
}

}  // namespace
