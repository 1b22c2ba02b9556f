// The method options store: the --methods and --method-opts converters, the option text handed
// to the worker, and the option classes of the worker's methods.

#include "method_opts.h"

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "geocmd_fixture.h"
#include "tess_opts.h"

namespace {

using geocmd_test::LogCapture;

// Runs option words through the two converters and reads back the store they fill: the method
// list, the key and value pairs, and the time limits. The same store then feeds the next two
// stages, the option text made for one method and the option classes that pick out their own
// method's pairs. The two small helpers hand over one word at a time, and a null word becomes a
// call with no arguments.
int methods(facetize_method_opts *store, const char *word, zu_vls *msgs = nullptr) {
    const char *av[1] = {word};
    return parse_active_methods(msgs, word ? 1 : 0, av, store);
}
int opts(facetize_method_opts *store, const char *word, zu_vls *msgs = nullptr) {
    const char *av[1] = {word};
    return parse_method_opts(msgs, word ? 1 : 0, av, store);
}

TEST(FacetizeMethodList, SplitsAtCommasKeepingEmptyNamesAndAppends) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::vector<std::string> want;
    } cases[] = {
        {"empty name between commas", {"NMG,,CM"}, {"NMG", "", "CM"}},
        {"trailing comma adds nothing", {"NMG,"}, {"NMG"}},
        {"leading comma adds an empty name", {",SPSR"}, {"", "SPSR"}},
        {"a second option appends", {"SPSR", "NMG,CM"}, {"SPSR", "NMG", "CM"}},
    };
    // A case gets a fresh store, but its words share it, so the last case shows that a second list
    // is added after the first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        facetize_method_opts store;
        for (const char *w : c.words) EXPECT_EQ(methods(&store, w), 1);
        EXPECT_EQ(store.methods, c.want);
    }
}

TEST(FacetizeMethodList, MissingArgumentIsAnOptionError) {
    facetize_method_opts store;
    zu_vls msgs;
    zu_vls_init(&msgs);
    // A null word gives an argument count of 0 and "" gives a count of 1 with empty text; both are
    // refused with -1.
    EXPECT_EQ(methods(&store, nullptr, &msgs), -1);
    EXPECT_EQ(methods(&store, "", &msgs), -1);
    EXPECT_EQ(opts(&store, "", &msgs), -1);
    // Messages are appended to the same string, so the three refusals appear in call order.
    EXPECT_EQ(std::string(zu_vls_cstr(&msgs)),
              "ERROR: missing required argument: _tess_active_methods\n"
              "ERROR: missing required argument: _tess_active_methods\n"
              "ERROR: missing required argument: _tess_method_opts\n");
    EXPECT_TRUE(store.methods.empty());
    zu_vls_free(&msgs);
}

TEST(FacetizeMethodOptions, StoresPairsAndLogsMalformedPieces) {
    facetize_method_opts store;
    LogCapture log;
    // The first piece names the method. "junk" has no '=' and costs one log line, while the pair
    // before it is kept and the call still returns 1.
    EXPECT_EQ(opts(&store, "CM max_cycle_time=0 junk"), 1);
    EXPECT_EQ(store.options["CM"].size(), 1u);
    EXPECT_EQ(store.options["CM"]["max_cycle_time"], "0");
    EXPECT_EQ(log.text(), "method options error!\n");

    log.clear();
    // The two logged pieces are "feature_size=", which has no value, and "a==b", which has two
    // equal signs. The runs of spaces log nothing.
    EXPECT_EQ(opts(&store, "  SPSR   depth=9 feature_size=  a==b depth=10 =x "), 1);
    EXPECT_EQ(store.options["SPSR"]["depth"], "10");  // the later value wins
    EXPECT_EQ(store.options["SPSR"][""], "x");        // an empty key is stored like any other
    EXPECT_EQ(store.options["SPSR"].count("feature_size"), 0u);
    EXPECT_EQ(log.text(), "method options error!\nmethod options error!\n");

    // A method name alone stores nothing
    EXPECT_EQ(opts(&store, "NMG"), 1);
    // count() is used because operator[] would itself create the entry whose absence is tested.
    EXPECT_EQ(store.options.count("NMG"), 0u);
}

TEST(FacetizeMethodOptions, TimeLimitsFollowReadableValues) {
    facetize_method_opts store;
    EXPECT_EQ(store.max_time["NMG"], 30);
    EXPECT_EQ(store.max_time["CM"], 600);
    EXPECT_EQ(store.max_time["SPSR"], 600);
    EXPECT_EQ(store.plate_max_time, 1200);
    // The text is stored as given, but since "abc" is no number the limit stays at 30.
    opts(&store, "NMG max_time=abc");
    EXPECT_EQ(store.options["NMG"]["max_time"], "abc");
    EXPECT_EQ(store.max_time["NMG"], 30);
    // The 0x prefix is honoured, so 0x20 becomes 32. plate_max_time is one limit for the whole
    // store, though it is given here along with CM.
    opts(&store, "CM max_time=0x20 plate_max_time=600");
    EXPECT_EQ(store.max_time["CM"], 32);
    EXPECT_EQ(store.plate_max_time, 600);
}

TEST(FacetizeMethodOptsString, NmgGetsDebugBitsAndDatabaseTolerances) {
    geocmd_test::ScratchDir dir;
    ged *gedp = ged_open("db", dir.file("t.g").c_str(), 0);
    ASSERT_NE(gedp, nullptr);
    // nmg_debug is a global that goes into the generated text, so it is set to a known value here
    // and put back below.
    const uint32_t saved = nmg_debug;
    nmg_debug = 0;
    facetize_method_opts store;
    EXPECT_EQ(method_opts_string("NMG", &store, gedp->dbip),
              "NMG nmg_debug=0x00000000 tol_abs=0.00000000000000000 "
              "tol_rel=0.01000000000000000 tol_norm=0.00000000000000000");
    EXPECT_EQ(store.options.count("NMG"), 1u);  // an empty set is made

    // Given options are listed in key order and replace the generated ones
    opts(&store, "NMG tol_rel=0.5 nmg_debug=0x10 max_time=4");
    // The given keys come first, sorted; then follow only those generated ones that were not
    // given, here tol_abs and tol_norm.
    EXPECT_EQ(method_opts_string("NMG", &store, gedp->dbip),
              "NMG max_time=4 nmg_debug=0x10 tol_rel=0.5 tol_abs=0.00000000000000000 "
              "tol_norm=0.00000000000000000");
    nmg_debug = 0x2;
    // The assignment empties the store before its address is passed. Without a database no
    // tolerances are generated, which leaves the debug bits.
    EXPECT_EQ(method_opts_string("NMG", &(store = facetize_method_opts()), nullptr),
              "NMG nmg_debug=0x00000002");
    nmg_debug = saved;

    EXPECT_EQ(method_opts_string("CM", &store, gedp->dbip), "CM");
    EXPECT_EQ(method_opts_string("", &store, gedp->dbip), "");
    opts(&store, "SPSR samples_per_node=2 depth=6");
    EXPECT_EQ(method_opts_string("SPSR", &store, gedp->dbip), "SPSR depth=6 samples_per_node=2");
    ged_close(gedp);
}

TEST(FacetizeOptionClasses, SetVarReadsKnownKeysOnly) {
    nmg_opts n;
    n.set_var("tol_rel", "0.25");
    n.set_var("nmg_debug", "0x8");
    // Unreadable text leaves the default of 30 in place, and the upper-case key on the next line
    // matches nothing.
    n.set_var("max_time", "bogus");
    n.set_var("TOL_ABS", "3");
    EXPECT_DOUBLE_EQ(n.ttol.rel, 0.25);
    EXPECT_EQ(n.nmg_debug, 8);
    EXPECT_EQ(n.max_time, 30);
    EXPECT_DOUBLE_EQ(n.ttol.abs, 0);
    n.set_var("tol_rel", "");  // an empty value sets 0
    EXPECT_DOUBLE_EQ(n.ttol.rel, 0);

    spsr_opts s;
    EXPECT_EQ(s.s_opts.depth, 8);
    EXPECT_EQ(s.s_opts.full_depth, 11);
    EXPECT_DOUBLE_EQ(s.s_opts.samples_per_node, 1.5);
    EXPECT_DOUBLE_EQ(s.s_opts.point_weight, 2.0);
    s.set_var("depth", "5");
    s.set_var("Depth", "7");
    // The key and the field differ in name: interpolate sets point_weight, replacing the default
    // of 2.0.
    s.set_var("interpolate", "0.5");
    s.set_var("feature_size", "3");  // passed on to the sampling part
    EXPECT_EQ(s.s_opts.depth, 5);
    EXPECT_DOUBLE_EQ(s.s_opts.point_weight, 0.5);
    EXPECT_DOUBLE_EQ(s.feature_size, 3);

    cm_opts c;
    c.set_var("max_cycle_time", "0");
    c.set_var("max_pnts", "100");
    c.set_var("depth", "2");  // an SPSR key: ignored
    EXPECT_EQ(c.max_cycle_time, 0);
    EXPECT_EQ(c.max_pnts, 100);
}

TEST(FacetizeOptionClasses, LoadOptsTakesOnlyItsOwnMethod) {
    facetize_method_opts store;
    // A plate limit given with NMG must reach the plate_max_time of the loaded class as well.
    opts(&store, "NMG tol_abs=2 plate_max_time=600");
    opts(&store, "CM feature_scale=0.3 max_time=7");
    opts(&store, "spsr depth=3");
    nmg_opts n;
    cm_opts c;
    spsr_opts s;
    n.load_opts(&store);
    c.load_opts(&store);
    s.load_opts(&store);
    EXPECT_DOUBLE_EQ(n.ttol.abs, 2);
    EXPECT_EQ(n.plate_max_time, 600);
    EXPECT_DOUBLE_EQ(c.feature_scale, 0.3);
    EXPECT_EQ(c.max_time, 7);
    EXPECT_EQ(s.s_opts.depth, 8);  // method names are case-sensitive
    // The 0.3 given for CM must not leak into this class, which keeps its default of 0.15.
    EXPECT_DOUBLE_EQ(s.feature_scale, 0.15);
}

}  // namespace
