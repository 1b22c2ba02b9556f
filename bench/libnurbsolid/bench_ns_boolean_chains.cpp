// Parts built by one boolean after another, each step's first operand the result of the step
// before: a drilled plate with a countersink and a counterbore, a stepped shaft less a chamfer
// tool, an L-bracket less two holes, a box united with a tilted cylinder and less it again, and a
// plate less ten holes, one at a time; then chains drawn at random as the chained tests draw
// them (drilled plates, turned parts, brackets, random primitives; NS_BENCH_CHAIN_SEED and
// NS_BENCH_CHAINS choose the seed and how many a class). Each chain is timed whole, ours beside
// OCCT's BRepAlgoAPI chain of the same steps on the same operands when OCCT is found, and the
// ratios are printed with their median and worst, for the named chains, for each class and for
// all. After the run the spans of the results' trim curves are counted after the first step and
// after the last: a later step must not hand heavier curves to the next.
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <nurbsolid/boolean_eval.h>
#include <zu/log.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "boolean/curved_shapes.h"
#include "boolean/random_chains.h"
#include "ratio_reporter.h"

namespace {

using ns_curved::Solid;

using ns_chains::countersink_at;
using ns_chains::cylinder_at;
using ns_chains::Step;

struct Chain {
    std::string name;
    Solid first;
    std::vector<Step> steps;
};

const std::vector<Chain> &chains() {
    static const std::vector<Chain> all = [] {
        const double T = 0.773205886;
        std::vector<Chain> c;
        c.push_back({"drilled plate",
                     ns_curved::box(0, 3.9984132, 0, 1.87999773, 0, T),
                     {{BOOLEAN_DIFF, cylinder_at(1.892604007, 0.4601584726, 0.101247534, -0.2, T + 0.2)},
                      {BOOLEAN_DIFF, countersink_at(1.892604007, 0.4601584726, T + 0.05 - 0.217444033, 0.217444033)},
                      {BOOLEAN_DIFF, cylinder_at(0.9, 1.2, 0.12, 0.3, T + 0.2)},
                      {BOOLEAN_DIFF, cylinder_at(0.9, 1.2, 0.2, 0.6, T + 0.2)}}});
        const double s0 = 0.933920389, h0 = 0.773038874, ch = 0.162270901, R = s0 + 0.2;
        c.push_back({"stepped shaft less a chamfer",
                     ns_curved::cylinder(s0, 0, h0),
                     {{BOOLEAN_UNION, ns_curved::cylinder(0.718874318, h0, 1.29382409)},
                      {BOOLEAN_UNION, ns_curved::cylinder(0.360205665, 1.29382409, 2.43291092)},
                      {BOOLEAN_DIFF, ns_curved::cylinder(R, -0.2, ch), {{BOOLEAN_DIFF, countersink_at(0, 0, ch - s0, R)}}}}});
        const ON_Xform along_x = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0));
        c.push_back({"L-bracket less two holes",
                     ns_curved::box(0, 3, 0, 2, 0, 0.5),
                     {{BOOLEAN_UNION, ns_curved::box(0, 0.5, 0, 2, 0.5, 2.5)},
                      {BOOLEAN_DIFF, cylinder_at(2, 1, 0.3, -0.2, 0.7)},
                      {BOOLEAN_DIFF, ns_curved::moved(ns_curved::cylinder(0.2, -0.2, 0.7),
                                                      ON_Xform::TranslationTransformation(0, 1, 1.5) * along_x)}}});
        const Solid tilted = ns_curved::moved(ns_curved::cylinder(0.3, -0.8, 0.8),
                                              ON_Xform::RotationTransformation(0.4, ON_3dVector(1, 0.3, 0), ON_3dPoint(0.5, 0.5, 0.5)) *
                                                  ON_Xform::TranslationTransformation(0.5, 0.5, 0.5));
        c.push_back({"box with a tilted cylinder, less it", ns_curved::box(0, 1, 0, 1, 0, 1),
                     {{BOOLEAN_UNION, tilted}, {BOOLEAN_DIFF, tilted}}});
        Chain holes{"plate less ten holes", ns_curved::box(0, 5, 0, 2, 0, 0.5), {}};
        for (int k = 0; k < 10; ++k)
            holes.steps.push_back({BOOLEAN_DIFF, cylinder_at(0.25 + 0.5 * k, k % 2 ? 0.6 : 1.4, 0.15, -0.2, 0.7)});
        c.push_back(holes);
        return c;
    }();
    return all;
}

int env_int(const char *name, int fallback) {
    const char *s = std::getenv(name);
    return s ? std::atoi(s) : fallback;
}

// Chains of each class drawn as the chained tests draw them, `per_class()` a class.
int per_class() { return std::max(1, env_int("NS_BENCH_CHAINS", 6)); }

const std::vector<Chain> &drawn() {
    static const std::vector<Chain> all = [] {
        const unsigned seed = static_cast<unsigned>(env_int("NS_BENCH_CHAIN_SEED", 20261231));
        const std::vector<ns_chains::ChainClass> classes = ns_chains::chain_classes();
        std::vector<Chain> out;
        for (size_t k = 0; k < classes.size(); ++k) {
            std::mt19937 rng = ns_chains::chain_rng(seed, static_cast<int>(k));
            for (int i = 0; i < per_class(); ++i) {
                ns_chains::RandomChain r = ns_chains::draw_chain(classes[k], rng);
                out.push_back({std::string(classes[k].name) + " " + std::to_string(i), r.first, r.steps});
            }
        }
        return out;
    }();
    return all;
}

// Named chains first, then the drawn ones.
const Chain &chain(size_t k) { return k < chains().size() ? chains()[k] : drawn()[k - chains().size()]; }
size_t chain_count() { return chains().size() + drawn().size(); }

void silence_log() {
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// The result of the steps, or null where one is refused; `after` receives the result of every
// step.
std::unique_ptr<ON_Brep> ours(const Chain &c, std::vector<std::unique_ptr<ON_Brep>> *after = nullptr) {
    std::unique_ptr<ON_Brep> part = c.first.brep();
    for (const Step &s : c.steps) {
        std::unique_ptr<ON_Brep> tool = s.tool.brep();
        for (const auto &[op, t] : s.tool_steps) {
            auto next = std::make_unique<ON_Brep>();
            if (ON_Boolean(next.get(), tool.get(), t.brep().get(), op) != 0) return nullptr;
            tool = std::move(next);
        }
        auto next = std::make_unique<ON_Brep>();
        if (ON_Boolean(next.get(), part.get(), tool.get(), s.op) != 0) return nullptr;
        part = std::move(next);
        if (after) after->push_back(std::make_unique<ON_Brep>(*part));
    }
    return part;
}

// The operands of each step as OCCT solids, made once: tools built by their own steps first.
struct OcctChain {
    ns_test::OcctSolid first;
    std::vector<ns_test::OcctSolid> tools;
};

const OcctChain &occt_chain(size_t k) {
    static std::vector<OcctChain> made = [] {
        std::vector<OcctChain> out;
        for (size_t k = 0; k < chain_count(); ++k) {
            const Chain &c = chain(k);
            OcctChain o{c.first.occt(), {}};
            for (const Step &s : c.steps) {
                ns_test::OcctSolid tool = s.tool.occt();
                for (const auto &[op, t] : s.tool_steps) tool = ns_test::occt_boolean_shape(tool, t.occt(), op);
                o.tools.push_back(tool);
            }
            out.push_back(o);
        }
        return out;
    }();
    return made[k];
}

void BM_ns_Chain(benchmark::State &state) {
    silence_log();
    const Chain &c = chain(static_cast<size_t>(state.range(0)));
    // Tools made by booleans are made outside the timing, as OCCT's are.
    std::vector<std::unique_ptr<ON_Brep>> tools;
    for (const Step &s : c.steps) {
        std::unique_ptr<ON_Brep> tool = s.tool.brep();
        for (const auto &[op, t] : s.tool_steps) {
            auto next = std::make_unique<ON_Brep>();
            ON_Boolean(next.get(), tool.get(), t.brep().get(), op);
            tool = std::move(next);
        }
        tools.push_back(std::move(tool));
    }
    const std::unique_ptr<ON_Brep> first = c.first.brep();
    for (auto _ : state) {
        std::unique_ptr<ON_Brep> part = std::make_unique<ON_Brep>(*first);
        for (size_t k = 0; k < c.steps.size(); ++k) {
            auto next = std::make_unique<ON_Brep>();
            if (ON_Boolean(next.get(), part.get(), tools[k].get(), c.steps[k].op) != 0) {
                state.SkipWithError("a step was refused");
                break;
            }
            part = std::move(next);
        }
        benchmark::DoNotOptimize(part->m_F.Count());
    }
}

void BM_occt_Chain(benchmark::State &state) {
    if (!ns_test::occt_available()) {
        state.SkipWithError("built without OCCT");
        return;
    }
    const size_t k = static_cast<size_t>(state.range(0));
    const Chain &c = chain(k);
    const OcctChain &o = occt_chain(k);
    for (auto _ : state) {
        ns_test::OcctSolid part = o.first;
        for (size_t s = 0; s < c.steps.size() && !part.empty(); ++s)
            part = ns_test::occt_boolean_shape(part, o.tools[s], c.steps[s].op);
        if (part.empty()) state.SkipWithError("OCCT failed a step");
        benchmark::DoNotOptimize(part.empty());
    }
}

void chain_args(benchmark::internal::Benchmark *b) {
    for (size_t k = 0; k < chain_count(); ++k) b->Arg(static_cast<int>(k));
}
BENCHMARK(BM_ns_Chain)->Apply(chain_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_occt_Chain)->Apply(chain_args)->Unit(benchmark::kMillisecond);

// The most spans of any trim curve of the B-rep, and their sum.
std::pair<int, long> trim_spans(const ON_Brep &b) {
    int most = 0;
    long all = 0;
    for (int i = 0; i < b.m_C2.Count(); ++i)
        if (const ON_Curve *c = b.m_C2[i]) {
            most = std::max(most, c->SpanCount());
            all += c->SpanCount();
        }
    return {most, all};
}

// The median and worst of our time over OCCT's, over chains [from, to) both finished.
void print_ratios(const RatioReporter &reporter, const char *what, size_t from, size_t to) {
    std::vector<double> ratios;
    for (size_t k = from; k < to; ++k) {
        const std::string arg = "/" + std::to_string(k);
        const double mine = reporter.cpu_time("BM_ns_Chain" + arg), theirs = reporter.cpu_time("BM_occt_Chain" + arg);
        if (mine > 0 && theirs > 0) ratios.push_back(mine / theirs);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s, our time / OCCT's: median %.3g, worst %.3g (%zu of %zu chains both finished)\n", what,
                ratios[ratios.size() / 2], ratios.back(), ratios.size(), to - from);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (size_t k = 0; k < chain_count(); ++k) {
        const std::string arg = "/" + std::to_string(k);
        const std::string label = chain(k).name + " (OCCT time / ours)";
        reporter.PrintRatio(label.c_str(), "BM_ns_Chain" + arg, "BM_occt_Chain" + arg);
    }
    const size_t named = chains().size(), per = static_cast<size_t>(per_class());
    print_ratios(reporter, "named chains", 0, named);
    const std::vector<ns_chains::ChainClass> classes = ns_chains::chain_classes();
    for (size_t k = 0; k < classes.size(); ++k) print_ratios(reporter, classes[k].name, named + k * per, named + (k + 1) * per);
    print_ratios(reporter, "all chains", 0, chain_count());
    silence_log();
    for (size_t k = 0; k < chain_count(); ++k) {
        const Chain &c = chain(k);
        std::vector<std::unique_ptr<ON_Brep>> after;
        if (!ours(c, &after) || after.empty()) {
            std::printf("%s: refused\n", c.name.c_str());
            continue;
        }
        const auto [first_most, first_all] = trim_spans(*after.front());
        const auto [last_most, last_all] = trim_spans(*after.back());
        std::printf("%s: trim curve spans after step 1: most %d, all %ld; after step %zu: most %d, all %ld\n", c.name.c_str(),
                    first_most, first_all, after.size(), last_most, last_all);
    }
    benchmark::Shutdown();
    return 0;
}
