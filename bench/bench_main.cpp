// velbench [--rounds N] [--max-rounds N] [--budget SECONDS] [--list] [NAME...]:
// runs every figure, or the named ones.
// velbench soak [--calls N]: the soak (bench_soak.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench.h"

namespace velbench {

namespace {

double Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart);
}

double Seconds(double ticks) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return ticks / static_cast<double>(frequency.QuadPart);
}

// The spread of the figure being measured: its last round loop's.
std::optional<Spread>& CurrentSpread() {
  static std::optional<Spread> spread;
  return spread;
}

// Whether the loop has counted enough rounds.
bool Enough(const Options& options, const std::vector<double>& ratios, double elapsed_seconds) {
  const int n = static_cast<int>(ratios.size());
  if (options.rounds > 0) return n >= options.rounds;
  if (n < options.min_rounds) return false;
  if (n >= options.max_rounds || elapsed_seconds >= options.budget_seconds) return true;
  return SpreadOf(ratios).width() < options.target_spread;
}

// A round's iterations calls of each side, in slices that alternate which
// side goes first (ours, bare, bare, ours, ...), so that neither profits
// from the other's warm caches and both meet the same load on the machine
// when it changes during the round; the round's ratio is the sum of ours'
// slices over the sum of bare's. ours(n) and bare(n) time n calls of their
// side.
double SlicedRatio(const Options& options, int iterations, const std::function<double(int)>& ours,
                   const std::function<double(int)>& bare) {
  constexpr int kSlices = 16;
  const int slices = std::max(1, std::min(kSlices, iterations));
  int round = 0;
  return MedianOfRounds(options, [&] {
    double a = 0, b = 0;
    for (int slice = 0; slice < slices; ++slice) {
      const int n = iterations / slices + (slice < iterations % slices ? 1 : 0);
      if ((slice + round) % 2 == 0) {
        a += ours(n);
        b += bare(n);
      } else {
        b += bare(n);
        a += ours(n);
      }
    }
    ++round;
    return b > 0 ? a / b : 0.0;
  });
}

} // namespace

Spread SpreadOf(std::vector<double> values) {
  Spread s;
  s.rounds = static_cast<int>(values.size());
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  auto at = [&values](double fraction) {
    const double position = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
  };
  s.q1 = at(0.25);
  s.median = at(0.5);
  s.q3 = at(0.75);
  return s;
}

double MedianOfRounds(const Options& options, const std::function<double()>& round) {
  round();  // the warm-up, not counted
  std::vector<double> ratios;
  const double start = Now();
  while (!Enough(options, ratios, Seconds(Now() - start))) ratios.push_back(round());
  const Spread spread = SpreadOf(ratios);
  CurrentSpread() = spread;
  return spread.median;
}

double Ticks(int iterations, const std::function<void()>& f) {
  const double start = Now();
  for (int i = 0; i < iterations; ++i) f();
  return Now() - start;
}

double MedianRatio(const Options& options, int iterations, const std::function<void()>& ours,
                   const std::function<void()>& bare) {
  return SlicedRatio(options, iterations, [&](int n) { return Ticks(n, ours); }, [&](int n) { return Ticks(n, bare); });
}

double MedianRatioPrepared(const Options& options, int iterations, const std::function<void()>& prepare,
                           const std::function<void()>& ours, const std::function<void()>& bare) {
  auto time = [&](const std::function<void()>& f, int n) {
    double total = 0;
    for (int i = 0; i < n; ++i) {
      prepare();
      const double start = Now();
      f();
      total += Now() - start;
    }
    return total;
  };
  return SlicedRatio(options, iterations, [&](int n) { return time(ours, n); }, [&](int n) { return time(bare, n); });
}

double ScalingRatio(const Options& options, const unsigned (&sizes)[3],
                    const std::function<void(unsigned from, unsigned to)>& resize, const std::function<double()>& time) {
  unsigned at = sizes[0];
  return MedianOfRounds(options, [&] {
    double t[3] = {};
    for (int which : {0, 1, 2, 2, 1, 0}) {
      if (at != sizes[which]) resize(at, sizes[which]);
      at = sizes[which];
      t[which] += time();
    }
    const double per_small = (t[1] - t[0]) / (sizes[1] - sizes[0]);
    const double per_large = (t[2] - t[0]) / (sizes[2] - sizes[0]);
    return per_small > 0 ? per_large / per_small : 0.0;
  });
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

void Report(const std::string& name, double ratio, const Options& options) {
  std::printf("bench: %s ratio %.2f", name.c_str(), ratio);
  if (const auto& spread = CurrentSpread()) {
    std::printf(" q1 %.2f q3 %.2f spread %.2f rounds %d", spread->q1, spread->q3, spread->width(), spread->rounds);
    if (options.rounds == 0 && spread->width() >= options.target_spread) {
      std::printf(" (spread over %.2f)", options.target_spread);
    }
  }
  std::printf("\n");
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
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--max-rounds" && i + 1 < argc) {
      options.max_rounds = std::max(options.min_rounds, std::atoi(argv[++i]));
    } else if (arg == "--budget" && i + 1 < argc) {
      options.budget_seconds = std::max(0.0, std::atof(argv[++i]));
    } else if (arg == "--list") {
      for (const auto& [name, fn] : velbench::Figures()) std::printf("%s\n", name.c_str());
      return 0;
    } else {
      names.push_back(arg);
    }
  }
  for (const auto& [name, fn] : velbench::Figures()) {
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    velbench::CurrentSpread().reset();
    const double ratio = fn(options);
    velbench::Report(name, ratio, options);
  }
  return 0;
}
