#pragma once
// Console output of a benchmark run, keeping per benchmark name the fastest real and CPU time
// per iteration and the highest item rate, so that a program can print how it compares with its
// peer after the run. The fastest of repeated runs is the least disturbed by other load; the
// median of the repetitions is kept as well, for figures that vary with the state a run leaves.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            keep(real_, name, r.GetAdjustedRealTime(), true);
            keep(cpu_, name, r.GetAdjustedCPUTime(), true);
            cpu_runs_[name].push_back(r.GetAdjustedCPUTime());
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) keep(rate_, name, it->second.value, false);
        }
    }

    /// Fastest real time per iteration of `name` in its time unit, 0 when it did not run.
    double real_time(const std::string &name) const { return find(real_, name); }
    /// Fastest CPU time per iteration of `name` in its time unit, 0 when it did not run.
    double cpu_time(const std::string &name) const { return find(cpu_, name); }
    /// Median CPU time per iteration over the repetitions of `name`, 0 when it did not run.
    double median_cpu_time(const std::string &name) const {
        auto it = cpu_runs_.find(name);
        if (it == cpu_runs_.end() || it->second.empty()) return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    /// Highest items_per_second of `name`, 0 when it did not run or set no item count.
    double rate(const std::string &name) const { return find(rate_, name); }

    // Prints ours/peer throughput (peer time / our time): above 1 means ours is faster.
    void PrintRatio(const char *label, const std::string &ours, const std::string &peer) const {
        const double o = cpu_time(ours), p = cpu_time(peer);
        if (o <= 0 || p <= 0) return;
        printf("ratio %-40s %.3fx\n", label, p / o);
    }

  private:
    static void keep(std::map<std::string, double> &m, const std::string &name, double v,
                     bool lowest) {
        auto [it, fresh] = m.emplace(name, v);
        if (!fresh && (lowest ? v < it->second : v > it->second)) it->second = v;
    }
    static double find(const std::map<std::string, double> &m, const std::string &name) {
        auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> real_, cpu_, rate_;
    std::map<std::string, std::vector<double>> cpu_runs_;
};

/// Runs the program's benchmarks with a RatioReporter and then hands it to print, which prints
/// how the program's cases compare with their peers: the body of a benchmark program's main.
template <class Print>
int run_benchmarks_and_print(int argc, char **argv, Print print) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    print(rep);
    benchmark::Shutdown();
    return 0;
}

