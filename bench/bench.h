// velbench: figures that compare what the library costs with what the
// platform calls it must make cost. A figure is measured in rounds, side by
// side in one run: each round gives one paired ratio, (time of ours) / (time
// of the bare sequence of Win32 calls) measured one right after the other
// (or, for the scaling figures, a ratio of costs measured in the same
// round). The figure is the median of its rounds' ratios, its spread the
// distance between their quartiles. Rounds are taken until the spread is
// under 0.05, within a cap (Options). It prints one line per figure:
//   bench: NAME ratio X.XX q1 X.XX q3 X.XX spread X.XX rounds N
// Figures live in bench_<subsystem>.cpp files of this folder and register
// themselves with VELBENCH_FIGURE; a figure that measures through
// MedianRatio, MedianRatioPrepared, ScalingRatio or MedianOfRounds gets its
// rounds and its spread from them. "velbench soak" runs the soak instead (bench_soak.cpp).
// This is not a test: nothing passes or fails.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velbench {

struct Options {
  // Rounds per figure. 0: adaptive, at least min_rounds, then more until the
  // spread of the paired ratios is under target_spread, at most max_rounds,
  // and no more once budget_seconds have passed. N > 0: exactly N rounds.
  int rounds = 0;
  int min_rounds = 9;
  int max_rounds = 99;
  double target_spread = 0.05;
  double budget_seconds = 120;
  int iterations = 200;  // calls per side per round (a figure may scale it)
};

// What a figure's rounds gave: the median of their paired ratios, the lower
// and upper quartiles, and how many rounds were counted.
struct Spread {
  double median = 0;
  double q1 = 0;
  double q3 = 0;
  int rounds = 0;
  double width() const { return q3 - q1; }
};

// The round loop: one round not counted (the warm-up), then rounds of
// round(), each returning its paired ratio, as many as options ask for.
// Returns their median, and keeps their spread as the figure's (a figure
// that runs the loop more than once reports the last one's).
double MedianOfRounds(const Options& options, const std::function<double()>& round);

// Rounds of iterations calls of ours and of bare, in slices that take turns
// (ours, bare, bare, ours, ...: neither side profits from the other's warm
// caches, and both meet the same load on the machine); each round's ratio is
// ours / bare. The median ratio, through MedianOfRounds.
double MedianRatio(const Options& options, int iterations, const std::function<void()>& ours,
                   const std::function<void()>& bare);

// As MedianRatio, with prepare() run before every single call of either
// side and left out of the timing: for figures whose every call must find
// the same state (a key removed again, a list stored again).
double MedianRatioPrepared(const Options& options, int iterations, const std::function<void()>& prepare,
                           const std::function<void()>& ours, const std::function<void()>& bare);

// The rounds of a scaling figure: the cost per entry between sizes[0] and
// sizes[2] against the cost per entry between sizes[0] and sizes[1], over
// one store of entries grown and shrunk in place. resize(from, to) adds
// (or removes) the entries between two sizes, untimed; time() gives the
// time of one run over the entries there are. The store holds sizes[0]
// entries before and after the call. A round runs the sizes up and down
// again (0, 1, 2, 2, 1, 0), so that a change of the machine's load during
// the round weighs on the three alike; Tn is the sum of size n's two runs,
// and the round's ratio is
//   ((T2 - T0) / (sizes[2] - sizes[0])) / ((T1 - T0) / (sizes[1] - sizes[0])).
// 1.00 is linear. The median ratio, through MedianOfRounds.
double ScalingRatio(const Options& options, const unsigned (&sizes)[3],
                    const std::function<void(unsigned from, unsigned to)>& resize, const std::function<double()>& time);

// The time of iterations calls of f, in counter ticks (for figures that
// combine more than two timings per round).
double Ticks(int iterations, const std::function<void()>& f);

// The quartiles and median of values (linear between neighbours).
Spread SpreadOf(std::vector<double> values);

// A figure: measures and returns its ratio (or another figure it documents).
using FigureFn = std::function<double(const Options&)>;

struct FigureRegistration {
  FigureRegistration(const char* name, FigureFn fn);
};
const std::map<std::string, FigureFn>& Figures();

// Prints "bench: NAME ratio X.XX", with the spread of the figure's last
// round loop when it ran one: "q1 X.XX q3 X.XX spread X.XX rounds N", and
// "(spread over 0.05)" when the rounds ran out before it was under the target.
void Report(const std::string& name, double ratio, const Options& options);

// velbench soak [--calls N] (bench_soak.cpp): mixed export calls in one
// process, and the growth of its handles, private bytes and modules. The
// program's exit code.
int Soak(const std::vector<std::string>& args);

#define VELBENCH_CONCAT2(a, b) a##b
#define VELBENCH_CONCAT(a, b) VELBENCH_CONCAT2(a, b)
#define VELBENCH_FIGURE(name, fn) \
  static const ::velbench::FigureRegistration VELBENCH_CONCAT(velbench_figure_, __LINE__)(name, fn)

} // namespace velbench
