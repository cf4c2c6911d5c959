// velbench: figures that compare what the library costs with what the
// platform calls it must make cost. Each figure is the median, over several
// rounds measured side by side in one run, of (time of ours) / (time of the
// bare sequence of Win32 calls). It prints one line per figure:
//   bench: NAME ratio X.XX
// Figures live in bench_<subsystem>.cpp files of this folder and register
// themselves with VELBENCH_FIGURE. "velbench soak" runs the soak instead
// (bench_soak.cpp). This is not a test: nothing passes or fails.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velbench {

struct Options {
  int rounds = 9;          // rounds per figure; the median ratio is reported
  int iterations = 200;    // calls per side per round (a figure may scale it)
};

// Times iterations calls of ours and of bare, alternating in each round, and
// returns the median ratio ours / bare over the rounds.
double MedianRatio(const Options& options, int iterations, const std::function<void()>& ours,
                   const std::function<void()>& bare);

// As MedianRatio, with prepare() run before every single call of either
// side and left out of the timing: for figures whose every call must find
// the same state (a key removed again, a list stored again).
double MedianRatioPrepared(const Options& options, int iterations, const std::function<void()>& prepare,
                           const std::function<void()>& ours, const std::function<void()>& bare);

// The time of iterations calls of f, in counter ticks (for figures that
// combine more than two timings per round).
double Ticks(int iterations, const std::function<void()>& f);

// The median over the rounds of round(), after one round not counted.
double MedianOfRounds(const Options& options, const std::function<double()>& round);

// A figure: measures and returns its ratio (or another figure it documents).
using FigureFn = std::function<double(const Options&)>;

struct FigureRegistration {
  FigureRegistration(const char* name, FigureFn fn);
};
const std::map<std::string, FigureFn>& Figures();

// Prints "bench: NAME ratio X.XX", or another "NAME: ..." line.
void Report(const std::string& name, double ratio);

// velbench soak [--calls N] (bench_soak.cpp): mixed export calls in one
// process, and the growth of its handles, private bytes and modules. The
// program's exit code.
int Soak(const std::vector<std::string>& args);

#define VELBENCH_CONCAT2(a, b) a##b
#define VELBENCH_CONCAT(a, b) VELBENCH_CONCAT2(a, b)
#define VELBENCH_FIGURE(name, fn) \
  static const ::velbench::FigureRegistration VELBENCH_CONCAT(velbench_figure_, __LINE__)(name, fn)

} // namespace velbench
