// The library's load-time work, its debug word, the record layouts other code relies on, the
// timer and the default tolerance.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/timer.h>
#include <zn/rand.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/vls.h>

#include <regex>
#include <string>

namespace {

// The child helper skips itself unless this variable is set, so an ordinary run of the whole
// program never prints the debug word.
const char kChildEnv[] = "RT_STARTUP_TEST_CHILD";

// Runs this test program again with LIBTRACER_DEBUG set to `value` (unset when null) and
// returns the debug word the fresh process started with.
std::string debug_word_of_fresh_process(const char *value) {
    // For the value "40" the shell receives RT_STARTUP_TEST_CHILD=1 LIBTRACER_DEBUG=40 followed by
    // the program path, so both settings apply to the child alone and the parent's environment
    // stays as it was.
    std::string cmd = std::string(kChildEnv) + "=1 ";
    // With a null value, env -u also removes a LIBTRACER_DEBUG inherited from whoever started the
    // tests; merely not setting it would let that value through.
    cmd += value ? std::string("LIBTRACER_DEBUG=") + value + " " : "env -u LIBTRACER_DEBUG ";
    // The process id is written in by the parent, because /proc/self/exe would be resolved by the
    // shell or by env and would name that program instead.
    cmd += "/proc/" + std::to_string(getpid()) +
           "/exe --gtest_filter=RtStartupChild.PrintDebugWord 2>/dev/null";
    FILE *fp = popen(cmd.c_str(), "r");
    if (!fp) return "popen failed";
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof(buf), fp)) out += buf;
    // The child's exit status is dropped; the result is judged only by what was printed.
    pclose(fp);
    std::smatch m;
    // A search rather than a full match, since the test framework prints its own lines around the
    // word. Only lower-case digits are accepted, which is what the child's %08x produces.
    static const std::regex re("rt_debug=(0x[0-9a-f]+)");
    if (std::regex_search(out, m, re)) return m[1];
    // Returning the whole output as the result makes a failed comparison show what the child
    // really printed.
    return "no word in: " + out;
}

// Helper run by the test above in a child process.
TEST(RtStartupChild, PrintDebugWord) {
    if (!getenv(kChildEnv)) GTEST_SKIP() << "run only as a child of RtStartup tests";
    // Padding to eight digits fixes the form the expectations use: 0x40 is printed as 0x00000040.
    printf("rt_debug=0x%08x\n", rt_debug);
    fflush(stdout);
}

// Each case starts a process of its own, because the word is taken from the environment at load
// and a change made inside this running process would come too late. Read as decimal, "40" would
// give 0x28.
TEST(RtStartup, DebugWordReadFromEnvironmentAsHex) {
    struct Case {
        const char *value;
        const char *word;
    };
    const Case cases[] = {
        {"40", "0x00000040"},         // REGIONS only, not decimal 40
        {"0x80000000", "0x80000000"}, // PL_BOX
        {"0x4001", "0x00004001"},     // CUT and ALLRAYS
        {nullptr, "0x00000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(debug_word_of_fresh_process(c.value), c.word);
    }
    // The table above spells its words as plain numbers, so these two lines tie the named
    // constants to the same bits.
    EXPECT_EQ(RT_DEBUG_REGIONS, 0x40u);
    EXPECT_EQ(RT_DEBUG_PL_BOX, 0x80000000u);
}

// Names come out joined by commas after the hex value. In the second case PL_BOX, the top bit, is
// listed before ALLRAYS, bit 0, although the value is the same whichever is or-ed first.
TEST(RtStartup, DebugBitsPrintUnderTheirNames) {
    struct Case {
        unsigned bits;
        const char *text;
    };
    const Case cases[] = {
        {RT_DEBUG_REGIONS, "rt_debug=x40 <REGIONS>"},
        {RT_DEBUG_PL_BOX | RT_DEBUG_ALLRAYS, "rt_debug=x80000001 <PL_BOX,ALLRAYS>"},
        {RT_DEBUG_DB | RT_DEBUG_CUTDETAIL, "rt_debug=x100010 <CUTDETAIL,DB>"},
        {RT_DEBUG_UNUSED_0 | RT_DEBUG_HF, "rt_debug=x4010000 <HF,UNUSED_0>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        struct zu_vls v;
        zu_vls_init(&v);
        zu_vls_printb(&v, "rt_debug", c.bits, RT_DEBUG_FORMAT);
        EXPECT_STREQ(zu_vls_addr(&v), c.text);
        zu_vls_free(&v);
    }
}

TEST(RtStartup, UniresourceIsReadyForCpuZero) {
    EXPECT_EQ(rt_uniresource.magic, RESOURCE_MAGIC);
    EXPECT_EQ(rt_uniresource.re_cpu, 0);
    // A list head that was never initialised would hold zero here, so the magic numbers show that
    // the load-time setup reached each of these lists.
    EXPECT_EQ(rt_uniresource.re_seg.magic, ZU_LIST_HEAD_MAGIC);
    EXPECT_EQ(rt_uniresource.re_partitions.magic, ZU_LIST_HEAD_MAGIC);
    EXPECT_EQ(rt_uniresource.re_solid_bitv.magic, ZU_LIST_HEAD_MAGIC);
    EXPECT_EQ(rt_uniresource.re_region_ptbl.magic, ZU_LIST_HEAD_MAGIC);
    EXPECT_EQ(rt_uniresource.re_seg_blocks.l.magic, ZU_PTBL_MAGIC);
    // No boolean stack exists yet: a null pointer has to go with a length of zero.
    EXPECT_EQ(rt_uniresource.re_boolstack, nullptr);
    EXPECT_EQ(rt_uniresource.re_boolslen, 0);
    const float *tab = zn_rand_halftab;
    EXPECT_GE(rt_uniresource.re_randptr, tab);
    // The division turns the table's byte size into its number of entries, so the pointer must lie
    // on an entry and not one past the last.
    EXPECT_LT(rt_uniresource.re_randptr, tab + sizeof(zn_rand_halftab) / sizeof(tab[0]));
}

TEST(RtStartup, SemaphoresAreRegisteredOnceAtLoad) {
    struct Case {
        const char *name;
        int index;
    };
    // The indices are copied into the table before any name is registered again, so the comparison
    // below is against the values set at load.
    const Case cases[] = {
        {"RT_SEM_WORKER", RT_SEM_WORKER}, {"RT_SEM_RESULTS", RT_SEM_RESULTS},
        {"RT_SEM_MODEL", RT_SEM_MODEL},   {"RT_SEM_TREE0", RT_SEM_TREE0},
        {"RT_SEM_TREE1", RT_SEM_TREE1},   {"RT_SEM_TREE2", RT_SEM_TREE2},
        {"RT_SEM_TREE3", RT_SEM_TREE3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.index, 0);
        // Registering the name again gives back the same index.
        EXPECT_EQ(zu_semaphore_register(c.name), c.index);
    }
}

// The casts work only while a partition begins with the same magic and link fields as a generic
// list node; moving those members would break every list call made on partitions.
TEST(RtRecords, PartitionListsUseGenericListOperations) {
    struct partition head, a, b;
    memset(&head, 0, sizeof(head));
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    zu_list_init_magic((struct zu_list *)&head, PT_HD_MAGIC);
    a.pt_magic = PT_MAGIC;
    b.pt_magic = PT_MAGIC;
    zu_list_append((struct zu_list *)&head, (struct zu_list *)&b);
    // Append places the new node directly after the one given, here the head. Adding b and then a
    // therefore gives the ring head, a, b and back to head.
    zu_list_append((struct zu_list *)&head, (struct zu_list *)&a);
    EXPECT_EQ(head.pt_forw, &a);
    EXPECT_EQ(a.pt_forw, &b);
    EXPECT_EQ(b.pt_forw, &head);
    EXPECT_EQ(head.pt_back, &b);
    // The head is not counted, so two partitions give a length of 2.
    EXPECT_EQ(zu_list_len((struct zu_list *)&head), 2);
}

// A zeroed record with its magic and the link to its internal part is all the lookup needs.
// Buckets 0 and 8191 are checked, and their distance is counted in elements.
TEST(RtRecords, SolidHashBucketAddress) {
    struct rt_i rti;
    memset(&rti, 0, sizeof(rti));
    struct rt_i_internal *ip =
        (struct rt_i_internal *)zu_calloc(1, sizeof(struct rt_i_internal), "rt_i_internal");
    rti.magic = RTI_MAGIC;
    rti.i = ip;
    EXPECT_EQ(rt_solidhead_ptr(&rti, 0), &ip->rti_solidheads[0]);
    EXPECT_EQ(rt_solidhead_ptr(&rti, 8191), &ip->rti_solidheads[8191]);
    EXPECT_EQ((size_t)(rt_solidhead_ptr(&rti, 8191) - rt_solidhead_ptr(&rti, 0)), 8191u);
    zu_free(ip, "rt_i_internal");
}

// The length includes the terminating null. Length 10 leaves nine characters of text, and length 1
// leaves an empty string.
TEST(RtTimer, ReadTimerCopiesAtMostLengthMinusOne) {
    struct Case {
        const char *name;
        size_t len;
    };
    const Case cases[] = {{"ten characters", 10}, {"one character", 1}, {"large", 200}};
    rt_prep_timer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[256];
        // The fill lets the check at buf[c.len] notice a write just beyond the stated length; the
        // array is larger than the longest case, so that byte exists.
        memset(buf, 'X', sizeof(buf));
        const double cpu = rt_read_timer(buf, c.len);
        EXPECT_GE(cpu, 0.0);
        const size_t n = strlen(buf);
        ASSERT_LT(n, c.len);
        EXPECT_EQ(buf[c.len], 'X') << "wrote past the buffer";
        const std::string text(buf);
        // A truncated text may be shorter than the six characters of "cpu = ", so only the part
        // that fits is compared; for length 1 both sides are empty.
        const size_t head = std::min<size_t>(n, 6);
        EXPECT_EQ(text.substr(0, head), std::string("cpu = ").substr(0, head));
        if (c.len == 10) {
            EXPECT_EQ(n, 9u);
        }
        if (c.len == 200) {
            // The line without its final newline.
            EXPECT_TRUE(std::regex_match(text, std::regex("cpu = [0-9.e+-]+ sec, elapsed = "
                                                          "[0-9]+\\.[0-9]{5} sec")))
                << text;
        }
    }
    // Without a buffer the call still returns the CPU time.
    EXPECT_GE(rt_read_timer(nullptr, 0), 0.0);
}

TEST(RtTimer, GetTimerAppendsLineAndElapsed) {
    rt_prep_timer();
    struct zu_vls v;
    zu_vls_init(&v);
    zu_vls_strcat(&v, "run: ");
    // A negative start value makes the check for zero or more prove that the timer really stored
    // something.
    double elapsed = -1.0;
    const double cpu = rt_get_timer(&v, &elapsed);
    EXPECT_GE(cpu, 0.0);
    EXPECT_GE(elapsed, 0.0);
    EXPECT_LT(elapsed, 60.0);
    const std::string text = zu_vls_addr(&v);
    // The text already in the string must survive, and here the line keeps its final newline.
    EXPECT_TRUE(std::regex_match(
        text, std::regex("run: cpu = [0-9.e+-]+ sec, elapsed = [0-9]+\\.[0-9]{5} sec\n")))
        << text;
    zu_vls_free(&v);
    EXPECT_GE(rt_get_timer(nullptr, nullptr), 0.0);
}

// A null argument yields a newly allocated record that the caller must free, while a given record
// is overwritten and returned. The nines in mine show that each value is replaced.
TEST(RtDefaults, TolDefaultSetsTheFourValues) {
    struct zn_tol *fresh = rt_tol_default(nullptr);
    struct zn_tol mine = {ZN_TOL_MAGIC, 9, 9, 9, 9};
    struct zn_tol *given = rt_tol_default(&mine);
    EXPECT_EQ(given, &mine);
    for (const struct zn_tol *t : {(const struct zn_tol *)fresh, (const struct zn_tol *)given}) {
        EXPECT_EQ(t->magic, ZN_TOL_MAGIC);
        EXPECT_EQ(t->dist, 0.0005);
        EXPECT_EQ(t->dist_sq, 2.5e-7);
        EXPECT_EQ(t->perp, 1e-6);
        EXPECT_EQ(t->para, 0.999999);
    }
    zu_free(fresh, "tolerance");
}

// The first field does not hold the tolerance magic, so the call must end the process with code 12
// instead of filling the record.
TEST(RtDefaultsDeathTest, TolDefaultRejectsABadRecord) {
    struct zn_tol bad = {0x12345678, 0, 0, 0, 0};
    EXPECT_EXIT(rt_tol_default(&bad), testing::ExitedWithCode(12), "ERROR: bad pointer .*zn_tol");
}

int g_xform_calls = 0;
int fake_xform(struct rt_db_internal *, const mat_t, struct rt_db_internal *, int release,
               struct db_i *) {
    g_xform_calls++;
    // Adding release to the result shows in one number that the flag arrives and the return value
    // comes back unchanged: release 1 gives 8.
    return 7 + release;
}

// Only the input carries a function table, so a transform that looked at the output's row would
// find none. While ft_xform is null the answer is -1.
TEST(RtDefaults, MatrixTransformUsesTheInputRow) {
    struct rt_functab row;
    memset(&row, 0, sizeof(row));
    struct rt_db_internal in, out;
    memset(&in, 0, sizeof(in));
    memset(&out, 0, sizeof(out));
    in.magic = RT_DB_INTERNAL_MAGIC;
    out.magic = RT_DB_INTERNAL_MAGIC;
    in.idb_functab = &row;
    mat_t m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(rt_matrix_transform(&out, m, &in, 0, nullptr), -1);
    row.ft_xform = fake_xform;
    g_xform_calls = 0;
    EXPECT_EQ(rt_matrix_transform(&out, m, &in, 1, nullptr), 8);
    EXPECT_EQ(g_xform_calls, 1);
}

// The first call has the bad record as output and the second has it as input, so neither check can
// stand in for the other.
TEST(RtDefaultsDeathTest, MatrixTransformChecksBothInternals) {
    struct rt_db_internal good, bad;
    memset(&good, 0, sizeof(good));
    memset(&bad, 0, sizeof(bad));
    good.magic = RT_DB_INTERNAL_MAGIC;
    mat_t m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EXIT(rt_matrix_transform(&bad, m, &good, 0, nullptr), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*rt_db_internal");
    EXPECT_EXIT(rt_matrix_transform(&good, m, &bad, 0, nullptr), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*rt_db_internal");
}

}  // namespace
