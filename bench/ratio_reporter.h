#pragma once
// Console output of a benchmark run plus the CPU time of every run by name, so a program can
// print how it compares with its peer after the run.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                cpu_ns_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }

    // Prints ours/peer throughput (peer time / our time): above 1 means ours is faster.
    void PrintRatio(const char *label, const std::string &ours, const std::string &peer) const {
        auto o = cpu_ns_.find(ours), p = cpu_ns_.find(peer);
        if (o == cpu_ns_.end() || p == cpu_ns_.end() || o->second <= 0) return;
        printf("ratio %-40s %.3fx\n", label, p->second / o->second);
    }

  private:
    std::map<std::string, double> cpu_ns_;
};
