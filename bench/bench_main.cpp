// velbench [--rounds N] [--list] [NAME...]: runs every figure, or the named ones.
// velbench soak [--calls N]: the soak (bench_soak.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"

namespace velbench {

namespace {

// Runs the registered figures and holds the timing they share. Static registrations fill a
// name-sorted map before main starts; main passes the options to each selected figure, which times
// its work through the helpers here and returns one number for Report to print. Warm-up runs are
// left out, and the median keeps a single disturbed round from deciding the result.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Alternates which side goes first, so that neither profits from the other's
// warm caches, and gives the median of the rounds' ratios.
double AlternatingRatio(const Options& options, const std::function<double()>& ours,
                        const std::function<double()>& bare) {
  // One warm-up round of each, not counted.
  ours();
  bare();
  std::vector<double> ratios;
  for (int round = 0; round < options.rounds; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = ours();
      b = bare();
    } else {
      b = bare();
      a = ours();
    }
    // A bare time of zero counts as a ratio of 0.0 and still takes its place in the median.
    ratios.push_back(b > 0 ? a / b : 0.0);
  }
  // Nine rounds give index 4, the fifth smallest; an even count takes the upper of the two middle
  // values.
  return Median(ratios);
}

double Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart);
}

} // namespace

double Ticks(int iterations, const std::function<void()>& f) {
  const double start = Now();
  for (int i = 0; i < iterations; ++i) f();
  return Now() - start;
}

double MedianRatio(const Options& options, int iterations, const std::function<void()>& ours,
                   const std::function<void()>& bare) {
  return AlternatingRatio(options, [&] { return Ticks(iterations, ours); }, [&] { return Ticks(iterations, bare); });
}

double MedianRatioPrepared(const Options& options, int iterations, const std::function<void()>& prepare,
                           const std::function<void()>& ours, const std::function<void()>& bare) {
  auto time = [&](const std::function<void()>& f) {
    double total = 0;
    for (int i = 0; i < iterations; ++i) {
      prepare();
      // The clock starts after prepare() and is read around each single call, so its own small
      // cost is in both sides' totals.
      const double start = Now();
      f();
      total += Now() - start;
    }
    return total;
  };
  return AlternatingRatio(options, [&] { return time(ours); }, [&] { return time(bare); });
}

double MedianOfRounds(const Options& options, const std::function<double()>& round) {
  round();
  std::vector<double> values;
  for (int i = 0; i < options.rounds; ++i) values.push_back(round());
  return Median(values);
}

// Built on first use, because registrations in other source files may run before this file's own
// statics are initialised.
std::map<std::string, FigureFn>& Registry() {
  static std::map<std::string, FigureFn> figures;
  return figures;
}

// A name registered twice keeps the later function.
FigureRegistration::FigureRegistration(const char* name, FigureFn fn) { Registry()[name] = std::move(fn); }

const std::map<std::string, FigureFn>& Figures() { return Registry(); }

void Report(const std::string& name, double ratio) {
  std::printf("bench: %s ratio %.2f\n", name.c_str(), ratio);
  std::fflush(stdout);
}

} // namespace velbench

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "soak") return velbench::Soak(std::vector<std::string>(argv + 2, argv + argc));
  velbench::Options options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      // Text that is no number gives 0 and is raised to 1, so the medians always have a value.
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--list") {
      for (const auto& [name, fn] : velbench::Figures()) std::printf("%s\n", name.c_str());
      return 0;
    } else {
      names.push_back(arg);
    }
  }
  for (const auto& [name, fn] : velbench::Figures()) {
    // Figures run in the map's order, whatever order the names were given in; a name that matches
    // none is passed over silently.
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    velbench::Report(name, fn(options));
  }
  return 0;
}
