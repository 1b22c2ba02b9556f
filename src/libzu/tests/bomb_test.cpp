// Tests of the fatal-error road (zu_bomb, zu_exit, zu_badmagic, assertions) and of hook lists.

#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/hook.h>
#include <zu/magic.h>
#include <zu/parallel.h>

#include <string>
#include <vector>

namespace {

// Appends "<tag>" to the std::string given as client data.
int trace_hook(void *client_data, void *data) {
    // Tags are joined without separators, so the resulting string shows both which hooks ran and
    // in what order.
    static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
    return 0;
}

// Writes "[hook:<message>]" to stderr, so that death tests see when and with what the hooks ran.
int stderr_hook(void *, void *data) {
    // Null is printed as a word so that the expected output can tell it from an empty message.
    fprintf(stderr, "[hook:%s]", data ? static_cast<const char *>(data) : "NULL");
    fflush(stderr);
    return 0;
}

// What a bomb hook saw during catch_bomb().
struct BombCatch {
    bool fired = false;
    std::string message;
};
// The catching hook is registered without client data, so its result is kept here, outside the
// stack frames that a jump abandons.
BombCatch bomb_catch;

int catch_hook(void *, void *data) {
    bomb_catch.fired = true;
    bomb_catch.message = data ? static_cast<const char *>(data) : "NULL";
    return 0;
}

// Runs fn with recovery armed on this thread's worker; returns whether zu_bomb fired and, through
// bomb_catch, the message it got. Other bomb hooks are set aside meanwhile.
template <class F>
bool catch_bomb(F fn, std::string *err = nullptr) {
    // Saving appends to the target, so the list must start out empty.
    zu_hook_list saved = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&saved);
    zu_bomb_delete_all_hooks();
    bomb_catch = BombCatch();
    zu_bomb_add_hook(catch_hook, nullptr);
    // The index is fixed before setjmp and not changed afterwards, so its value is still defined
    // when the jump returns here.
    const int w = zu_parallel_id();

    testing::internal::CaptureStderr();
    // Recovery has two parts: this flag tells zu_bomb to jump instead of exiting, and the buffer
    // filled by setjmp says where to.
    zu_setjmp_valid[w] = 1;
    // The direct return of setjmp is 0 and runs fn; a jump from zu_bomb returns here with 1 and
    // skips it. Destructors do not run on a jump, so fn should hold no local objects that need
    // them at that point.
    if (setjmp(zu_jmpbuf[w]) == 0) fn();
    // zu_bomb leaves the flag set, so it is cleared on both paths. Otherwise a later bomb would
    // jump into this frame after it had returned.
    zu_setjmp_valid[w] = 0;
    std::string captured = testing::internal::GetCapturedStderr();
    if (err) *err = captured;

    // Restoring replaces the whole list, which also drops catch_hook. The saved list keeps its own
    // storage and is freed separately.
    zu_bomb_restore_hooks(&saved);
    zu_hook_delete_all(&saved);
    return bomb_catch.fired;
}

// The hooks are not called; their client data is read directly, so each entry must have been added
// with a std::string.
std::string hook_tags(const zu_hook_list &l) {
    std::string s;
    for (size_t i = 0; i < l.size; ++i) s += *static_cast<std::string *>(l.hooks[i].client_data);
    return s;
}

}  // namespace

// ---- Hook lists ----

TEST(HookList, GrowsByDoublingAndDeleteKeepsOrder) {
    std::string a = "a", b = "b", c = "c";
    zu_hook_list l = {0, 0, nullptr};
    zu_hook_add(&l, trace_hook, &a);
    EXPECT_EQ(l.capacity, 1u);
    zu_hook_add(&l, trace_hook, &b);
    EXPECT_EQ(l.capacity, 2u);
    zu_hook_add(&l, trace_hook, &c);
    EXPECT_EQ(l.capacity, 4u);
    EXPECT_EQ(l.size, 3u);
    EXPECT_EQ(hook_tags(l), "abc");

    zu_hook_delete(&l, trace_hook, &b);
    EXPECT_EQ(l.size, 2u);
    EXPECT_EQ(l.capacity, 4u);
    EXPECT_EQ(hook_tags(l), "ac");
    // The entry after the removed one moves down, and the slot freed at the end is cleared. The
    // capacity stays at 4.
    EXPECT_EQ(l.hooks[2].function, nullptr);
    EXPECT_EQ(l.hooks[2].client_data, nullptr);

    // No match (same function, other client data): nothing changes.
    zu_hook_delete(&l, trace_hook, &b);
    EXPECT_EQ(hook_tags(l), "ac");

    zu_hook_delete_all(&l);
    EXPECT_EQ(l.size, 0u);
    EXPECT_EQ(l.capacity, 0u);
    EXPECT_EQ(l.hooks, nullptr);
}

TEST(HookList, DeleteRemovesOnlyTheFirstCopy) {
    std::string a = "a", b = "b";
    zu_hook_list l = {0, 0, nullptr};
    zu_hook_add(&l, trace_hook, &a);
    zu_hook_add(&l, trace_hook, &b);
    zu_hook_add(&l, trace_hook, &a);
    // The list holds a, b, a; removing a takes the first match and leaves "ba".
    zu_hook_delete(&l, trace_hook, &a);
    EXPECT_EQ(hook_tags(l), "ba");
    zu_hook_delete_all(&l);
}

namespace {
zu_hook_list *walk_list;
std::string walk_trace;
int adding_hook(void *, void *) {
    walk_trace += "+";
    // The hook removes itself before it adds the other one, so the new entry lands behind the
    // hooks that moved down.
    zu_hook_delete(walk_list, adding_hook, nullptr);
    zu_hook_add(walk_list, trace_hook, &walk_trace);
    return 0;
}
}  // namespace

TEST(HookList, CallRunsHooksInOrderAndSeesChangesMadeByHooks) {
    std::string out;
    zu_hook_list l = {0, 0, nullptr};
    zu_hook_add(&l, trace_hook, &out);
    // An entry without a function is kept in the list but passed over by the call, so two hooks
    // run and give "xx".
    zu_hook_add(&l, nullptr, &out);  // skipped
    zu_hook_add(&l, trace_hook, &out);
    zu_hook_call(&l, const_cast<char *>("x"));
    EXPECT_EQ(out, "xx");
    zu_hook_delete_all(&l);

    // A hook that removes itself and adds another: the walk reads the list again after each call,
    // so the removal shifts the next hook into the visited slot and the added one still runs.
    walk_list = &l;
    walk_trace.clear();
    zu_hook_add(&l, adding_hook, nullptr);
    zu_hook_add(&l, trace_hook, &walk_trace);
    zu_hook_call(&l, const_cast<char *>("y"));
    // After the first hook runs, the old second hook sits in slot 0, already visited, and the new
    // one in slot 1. The walk goes on at slot 1, so one "y" follows the "+" although two hooks
    // remain.
    EXPECT_EQ(walk_trace, "+y");
    EXPECT_EQ(l.size, 2u);
    zu_hook_delete_all(&l);
}

TEST(HookList, SaveAppendsAndRestoreReplaces) {
    std::string a = "a", b = "b", c = "c";
    zu_hook_list src = {0, 0, nullptr}, dst = {0, 0, nullptr};
    zu_hook_add(&src, trace_hook, &a);
    zu_hook_add(&src, trace_hook, &b);
    zu_hook_add(&dst, trace_hook, &c);

    zu_hook_save_all(&src, &dst);
    // The saved entries go behind those already there: "c" followed by "ab".
    EXPECT_EQ(hook_tags(dst), "cab");
    zu_hook_save_all(&src, &src);  // appending a list to itself copies it once
    EXPECT_EQ(hook_tags(src), "abab");

    // Restoring drops the old "cab" instead of adding to it.
    zu_hook_restore_all(&dst, &src);
    EXPECT_EQ(hook_tags(dst), "abab");
    zu_hook_restore_all(&dst, nullptr);
    EXPECT_EQ(dst.size, 0u);
    EXPECT_EQ(dst.hooks, nullptr);

    // Null lists are empty lists.
    zu_hook_add(nullptr, trace_hook, &a);
    zu_hook_delete(nullptr, trace_hook, &a);
    zu_hook_call(nullptr, nullptr);
    zu_hook_save_all(nullptr, &dst);
    zu_hook_save_all(&src, nullptr);
    zu_hook_delete_all(nullptr);
    zu_hook_restore_all(nullptr, &src);
    // The list was emptied by the restore from null, and saving from a null source must not have
    // added anything.
    EXPECT_EQ(dst.size, 0u);

    zu_hook_list copy = src;
    zu_hook_list_init(&src);  // forgets without freeing: free through a copy
    EXPECT_EQ(src.size, 0u);
    EXPECT_EQ(src.capacity, 0u);
    EXPECT_EQ(src.hooks, nullptr);
    zu_hook_delete_all(&copy);
    zu_hook_delete_all(&dst);
}

TEST(HookListDeathTest, InitOfNullListIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zu_hook_list_init(nullptr), testing::ExitedWithCode(12),
                "zu_hook_list_init passed NULL pointer");
}

// ---- zu_bomb ----

TEST(BombDeathTest, ShowsMessageRunsHooksAndExits12) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        const char *message;
        const char *stderr_regex;
    };
    // The patterns are anchored at both ends, so they fix the whole error output: the message
    // between two newlines, then the hook's text.
    const Case cases[] = {
        {"message", "it broke", "^\nit broke\n\\[hook:it broke\\]$"},
        {"null message: nothing printed, hooks still run", nullptr, "^\\[hook:NULL\\]$"},
        {"empty message: nothing printed, hooks still run", "", "^\\[hook:\\]$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hook is added inside the statement, so it is registered in the child process and the
        // parent's list is unchanged.
        EXPECT_EXIT(
            {
                zu_bomb_add_hook(stderr_hook, nullptr);
                zu_bomb(c.message);
            },
            testing::ExitedWithCode(12), c.stderr_regex);
    }
}

TEST(BombDeathTest, CoredumpBitAbortsAfterNotice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto abort_without_core_file = [] {
        struct rlimit no_core;
        // A core size limit of 0 lets the child abort without leaving a core file behind.
        no_core.rlim_cur = no_core.rlim_max = 0;
        setrlimit(RLIMIT_CORE, &no_core);
        zu_debug |= ZU_DEBUG_COREDUMP;
        zu_bomb("fatal");
    };
    // The debug bit changes how the process ends: SIGABRT instead of exit status 12, with the
    // notice printed after the message.
    EXPECT_EXIT(abort_without_core_file(), testing::KilledBySignal(SIGABRT),
                "\nfatal\nCausing intentional core dump due to debug flag\n");
}

TEST(Bomb, RecoveryJumpsBackWithValueOneAndKeepsFlag) {
    const int w = zu_parallel_id();
    static std::string hook_seen;
    // The string is static, so a repeated run of the test would still hold the earlier text.
    hook_seen.clear();
    zu_hook_list saved = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&saved);
    zu_bomb_delete_all_hooks();
    zu_bomb_add_hook(trace_hook, &hook_seen);

    testing::internal::CaptureStderr();
    zu_setjmp_valid[w] = 1;
    // This line completes twice: first with 0, which leads to the bomb, then with 1 after the
    // jump.
    const int jumped = setjmp(zu_jmpbuf[w]);
    if (jumped == 0) zu_bomb("recover me");
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(jumped, 1);
    EXPECT_EQ(zu_setjmp_valid[w], 1);
    EXPECT_EQ(hook_seen, "recover me");
    EXPECT_EQ(err, "\nrecover me\n");
    zu_setjmp_valid[w] = 0;
    zu_bomb_restore_hooks(&saved);
    zu_hook_delete_all(&saved);
}

TEST(Bomb, BombHookCallsManageTheSingleList) {
    std::string a = "a", b = "b";
    zu_hook_list saved = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&saved);
    zu_bomb_delete_all_hooks();

    zu_bomb_add_hook(trace_hook, &a);
    zu_bomb_add_hook(trace_hook, &b);
    zu_hook_list mine = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&mine);
    // The saved copy must keep its entries when the live list is emptied next, since it is used to
    // restore them.
    EXPECT_EQ(hook_tags(mine), "ab");

    zu_bomb_delete_all_hooks();
    zu_hook_list empty = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&empty);
    EXPECT_EQ(empty.size, 0u);

    zu_bomb_restore_hooks(&mine);
    zu_hook_list again = {0, 0, nullptr};
    zu_bomb_save_all_hooks(&again);
    EXPECT_EQ(hook_tags(again), "ab");

    // Each save made its own array, so every list is freed on its own, and the hooks present
    // before the test are put back before their copy is freed.
    zu_hook_delete_all(&mine);
    zu_hook_delete_all(&again);
    zu_bomb_restore_hooks(&saved);
    zu_hook_delete_all(&saved);
}

// ---- zu_exit ----

TEST(BombDeathTest, ExitReportsRunsHooksAndUsesTheStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        int status;
        const char *format;
        bool coredump;
        bool caller_armed;
        const char *stderr_regex;
    };
    // The output is the formatted text between two newlines: "T %d\n" with 7 gives "T 7\n", so a
    // blank line follows it. The hook gets the formatted text without those outer newlines.
    const Case cases[] = {
        {"formatted message", 3, "T %d\n", false, false, "^\nT 7\n\n\\[hook:T 7\n\\]$"},
        {"coredump bit has no effect", 3, "T %d\n", true, false, "^\nT 7\n\n\\[hook:T 7\n\\]$"},
        {"caller's recovery is overridden", 4, "armed", false, true, "^\narmed\n\\[hook:armed\\]$"},
        {"null format: silent, no hooks", 5, nullptr, false, false, "^$"},
        {"empty format: silent, no hooks", 5, "", false, false, "^$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                zu_bomb_add_hook(stderr_hook, nullptr);
                if (c.coredump) zu_debug |= ZU_DEBUG_COREDUMP;
                if (c.caller_armed) {
                    zu_setjmp_valid[0] = 1;
                    // If zu_exit jumped to the caller's buffer, the child would end with 99
                    // instead of the expected 4, and the case would fail.
                    if (setjmp(zu_jmpbuf[0]) != 0) _exit(99);
                }
                zu_exit(c.status, c.format, 7);
            },
            testing::ExitedWithCode(c.status), c.stderr_regex);
    }
}

// ---- zu_badmagic and the inline check ----

TEST(Bomb, BadMagicNamesTheCase) {
    // Eight-byte alignment makes sure that the alignment check passes and the word itself decides
    // the message.
    alignas(8) static uint32_t record[2];
    const void *aligned = record;
    // An unreadable address ending in 4: reading it would crash instead of reporting.
    const void *misaligned = reinterpret_cast<const void *>(uintptr_t{0x14});
    // The text printed for %p depends on the platform, so expected messages are built with the
    // same format instead of being written out.
    auto fmt = [](const char *f, const void *p) {
        char buf[256];
        snprintf(buf, sizeof(buf), f, p);
        return std::string(buf);
    };
    struct Case {
        const char *name;
        const void *ptr;
        // This word is stored in the record before the call. It plays no part in the null and
        // mis-aligned cases, whose pointers do not lead to the record.
        uint32_t word;
        std::string expected;
    };
    const Case cases[] = {
        {"null", nullptr, 0, "ERROR: NULL zu_vls pointer, file vls.c, line 42\n"},
        {"mis-aligned", misaligned, 0,
         fmt("ERROR: %p mis-aligned zu_vls pointer, file vls.c, line 42\n", misaligned)},
        {"zero word", aligned, 0,
         fmt("ERROR: bad pointer %p: s/b zu_vls(x89333bbb), was Zero_Magic_Number(x0), file vls.c, "
             "line 42\n",
             aligned)},
        {"other record", aligned, ZU_PTBL_MAGIC,
         fmt("ERROR: bad pointer %p: s/b zu_vls(x89333bbb), was zu_ptbl(x7074626c), file vls.c, "
             "line 42\n",
             aligned)},
        {"unknown word", aligned, 1,
         fmt("ERROR: bad pointer %p: s/b zu_vls(x89333bbb), was Unknown_Magic(x1), file vls.c, "
             "line 42\n",
             aligned)},
        {"magic matches", aligned, ZU_VLS_MAGIC,
         fmt("ERROR: bad zu_vls pointer %p @ file vls.c:42\n", aligned)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        record[0] = c.word;
        std::string err;
        // zu_badmagic is called directly, without the inline check, so it bombs even when the word
        // matches; that case has its own message.
        ASSERT_TRUE(
            catch_bomb([&] { zu_badmagic(c.ptr, ZU_VLS_MAGIC, "zu_vls", "vls.c", 42); }, &err));
        EXPECT_EQ(bomb_catch.message, c.expected);
        EXPECT_EQ(err, "\n" + c.expected + "\n");
    }
}

TEST(Bomb, BadMagicMessageIsCutAt511Characters) {
    const std::string long_name(600, 'n');
    ASSERT_TRUE(catch_bomb([&] { zu_badmagic(nullptr, 1, long_name.c_str(), "f.c", 1); }));
    EXPECT_EQ(bomb_catch.message.size(), 511u);
    // "ERROR: NULL " takes 12 characters, which leaves 511 - 12 = 499 of the 600 letters.
    EXPECT_EQ(bomb_catch.message, "ERROR: NULL " + long_name.substr(0, 511 - 12));
}

TEST(Bomb, InlineMagicCheck) {
    alignas(8) static uint32_t record[2] = {ZU_VLS_MAGIC, 0};
    // A matching word must pass without a bomb, so the hook must not have fired.
    EXPECT_FALSE(catch_bomb([&] { ZU_CK_MAGIC(record, ZU_VLS_MAGIC, "zu_vls"); }));

    ASSERT_TRUE(catch_bomb([&] { ZU_CK_MAGIC(record, ZU_PTBL_MAGIC, "zu_ptbl"); }));
    EXPECT_NE(bomb_catch.message.find("s/b zu_ptbl(x7074626c), was zu_vls(x89333bbb), file "),
              std::string::npos);
    EXPECT_NE(bomb_catch.message.find("bomb_test.cpp"), std::string::npos);

    ASSERT_TRUE(
        catch_bomb([&] { ZU_CK_MAGIC(static_cast<uint32_t *>(nullptr), ZU_VLS_MAGIC, "zu_vls"); }));
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the rest of the text depends on the file path and line.
    EXPECT_EQ(bomb_catch.message.rfind("ERROR: NULL zu_vls pointer, file ", 0), 0u);

    // Four bytes past an 8-aligned address is mis-aligned. The word there is 0 and so is the
    // expected magic, so the alignment alone can cause this bomb.
    ASSERT_TRUE(
        catch_bomb([&] { ZU_CK_MAGIC(reinterpret_cast<char *>(record) + 4, 0, "zu_vls"); }));
    EXPECT_NE(bomb_catch.message.find("mis-aligned zu_vls pointer"), std::string::npos);
}

TEST(BombDeathTest, AssertLogsExpressionThenBombs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int one = 1;
    ZU_ASSERT(one == 1);
    // The log line ends with a newline and zu_bomb starts with another, hence the blank line
    // between the two messages. Path and line number are matched loosely.
    EXPECT_EXIT(ZU_ASSERT(one == 2), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(one == 2\\) failure in file [^\n]*bomb_test.cpp, line "
                "[0-9]+\n\nZU_ASSERT FAILED\n");
}

// ---- Recovery is per worker ----

namespace {
// One counter per worker index, 0 to MAX_PSW. Each worker writes its own element, so no lock is
// needed.
std::vector<int> worker_recovered(MAX_PSW + 1);

void bomb_and_recover(int, void *) {
    const int w = zu_parallel_id();
    zu_setjmp_valid[w] = 1;
    // The setjmp must run on the worker's own stack, as a jump into another thread's frame is
    // undefined. The null message keeps the error output empty.
    if (setjmp(zu_jmpbuf[w]) == 0) zu_bomb(nullptr);
    zu_setjmp_valid[w] = 0;
    worker_recovered[w]++;
}
}  // namespace

TEST(Bomb, EachWorkerRecoversOnItsOwnSlot) {
    // The counters outlive the test, so they are reset in case it runs more than once.
    std::fill(worker_recovered.begin(), worker_recovered.end(), 0);
    zu_parallel(bomb_and_recover, 4, nullptr);
    for (int w = 1; w <= 4; ++w) EXPECT_EQ(worker_recovered[w], 1) << "worker " << w;
    // Workers are numbered from 1, so slot 0 must remain untouched by the parallel run.
    EXPECT_EQ(worker_recovered[0], 0);
}
