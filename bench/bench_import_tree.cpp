// import_tree_scaling: whether the check of a library (the doctor's, and
// press's and state's explanation) is linear in the tree of the libraries it
// needs: its cost per library for a tree of 50 DLLs against its cost per
// library for a tree of 10, each less the check of a library that needs
// nothing: ((T50 - T1) / 49) / ((T10 - T1) / 9). 1.00 is linear; more grows
// faster. The trees are written at bench time into folders of their own
// (tests/support/crafted_pe.h): T00.dll, an action library, needs T01.dll
// and T02.dll, each Tn.dll needs T(2n+1).dll and T(2n+2).dll where there
// are such, and imports five functions of each; every library exports
// twenty. Each check reads and walks the whole tree afresh (a new
// LibraryFiles), as one run of velctl does; each T is the median of the
// rounds.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "crafted_pe.h"
#include "doctor/examine.h"
#include "vel_test.h"

namespace {

namespace crafted = vel::test::crafted;

std::string Name(std::size_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "T%02u.dll", static_cast<unsigned>(n));
  return text;
}

// The tree of count libraries in folder.
void WriteTree(const std::wstring& folder, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    std::vector<std::string> exports;
    for (int f = 0; f < 20; ++f) exports.push_back("F" + std::to_string(f));
    if (n == 0) exports = {"crvDoAction", "crvInitAction"};
    std::vector<crafted::Needs> needs;
    for (std::size_t child : {2 * n + 1, 2 * n + 2}) {
      if (child < count) needs.push_back({Name(child), {"F0", "F3", "F7", "F11", "F19"}});
    }
    const std::string name = Name(n);
    vel::test::WriteFileBytes(folder + L"\\" + std::wstring(name.begin(), name.end()),
                              crafted::Library(name, exports, needs));
  }
}

double ImportTreeScaling(const velbench::Options& options) {
  struct Tree {
    std::size_t count;
    vel::test::TempDir folder;
    double ticks = 0;
  };
  Tree trees[] = {{1, {}}, {10, {}}, {50, {}}};
  for (Tree& t : trees) WriteTree(t.folder.path(), t.count);
  constexpr int kChecks = 20;
  auto check = [&](const Tree& t) {
    velctl::doctor::LibraryFiles files(t.folder.path());
    const velctl::doctor::LibraryFile file = files.Examine(t.folder.path() + L"\\T00.dll");
    if (file.tree.nodes.size() != t.count || !file.tree.problems.empty()) {
      std::fprintf(stderr, "velbench: the tree of %u libraries was walked as %u, with %u problems\n",
                   static_cast<unsigned>(t.count), static_cast<unsigned>(file.tree.nodes.size()),
                   static_cast<unsigned>(file.tree.problems.size()));
    }
  };
  std::vector<double> per_small;
  std::vector<double> per_large;
  const double ratio = velbench::MedianOfRounds(options, [&] {
    for (Tree& t : trees) t.ticks = velbench::Ticks(kChecks, [&] { check(t); }) / kChecks;
    const double small = (trees[1].ticks - trees[0].ticks) / 9;
    const double large = (trees[2].ticks - trees[0].ticks) / 49;
    per_small.push_back(small);
    per_large.push_back(large);
    return small > 0 ? large / small : 0.0;
  });
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  const double us = 1e6 / static_cast<double>(frequency.QuadPart);
  std::printf("import_tree: a check of a library that needs nothing %.0f us, of a tree of 50 DLLs %.0f us; per "
              "library %.1f us at 10, %.1f us at 50 (last round)\n",
              trees[0].ticks * us, trees[2].ticks * us, per_small.back() * us, per_large.back() * us);
  return ratio;
}

}  // namespace

VELBENCH_FIGURE("import_tree_scaling", ImportTreeScaling);
