// velbench [--rounds N] [NAME...]: runs every figure, or the named ones.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"

namespace velbench {

double MedianRatio(const Options& options, int iterations, const std::function<void()>& ours,
                   const std::function<void()>& bare) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  auto time = [&](const std::function<void()>& f) {
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < iterations; ++i) f();
    ::QueryPerformanceCounter(&end);
    return static_cast<double>(end.QuadPart - start.QuadPart);
  };
  // One warm-up round of each, not counted.
  time(ours);
  time(bare);
  std::vector<double> ratios;
  for (int round = 0; round < options.rounds; ++round) {
    // Alternate which side goes first, so that neither profits from the other's warm caches.
    double a, b;
    if (round % 2 == 0) {
      a = time(ours);
      b = time(bare);
    } else {
      b = time(bare);
      a = time(ours);
    }
    ratios.push_back(b > 0 ? a / b : 0.0);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

std::map<std::string, FigureFn>& Registry() {
  static std::map<std::string, FigureFn> figures;
  return figures;
}

FigureRegistration::FigureRegistration(const char* name, FigureFn fn) { Registry()[name] = std::move(fn); }

const std::map<std::string, FigureFn>& Figures() { return Registry(); }

void Report(const std::string& name, double ratio) {
  std::printf("bench: %s ratio %.2f\n", name.c_str(), ratio);
  std::fflush(stdout);
}

} // namespace velbench

int main(int argc, char** argv) {
  velbench::Options options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--list") {
      for (const auto& [name, fn] : velbench::Figures()) std::printf("%s\n", name.c_str());
      return 0;
    } else {
      names.push_back(arg);
    }
  }
  for (const auto& [name, fn] : velbench::Figures()) {
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    velbench::Report(name, fn(options));
  }
  return 0;
}
