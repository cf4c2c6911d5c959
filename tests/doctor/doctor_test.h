// What the tests of the doctor's checks share: facts to start from, a copy
// of facts with one change, and the findings searched and shown.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "actions/action_rules.h"
#include "doctor/actions.h"
#include "doctor/findings.h"
#include "doctor/install.h"
#include "doctor/library_file.h"
#include "vel_test.h"

namespace vel::test {

using namespace velctl::doctor;
namespace pe = velctl::pe;

// Whether a finding of that check and verdict holds the words.
inline bool HasFinding(const Findings& findings, const std::string& check, Verdict verdict, const std::wstring& words) {
  for (const Finding& f : findings) {
    if (f.check == check && f.verdict == verdict && f.text.find(words) != std::wstring::npos) return true;
  }
  return false;
}

// A copy of the facts with one change made.
template <typename Facts, typename Change>
Facts With(Facts facts, Change change) {
  change(facts);
  return facts;
}

inline std::string Show(const Findings& findings) {
  std::string out;
  for (const Finding& f : findings)
    out += f.check + " " + Narrow(VerdictWord(f.verdict)) + ": " + Narrow(f.text) + "\n";
  return out;
}

// Exports of those names (ordinals left 0).
inline std::vector<pe::Export> Exported(std::vector<std::string> names) {
  std::vector<pe::Export> exports;
  for (std::string& name : names) exports.push_back({std::move(name), 0, std::string()});
  return exports;
}

inline LibraryFile Usable(const std::wstring& path, std::vector<std::string> exports = {"crvDoAction", "crvInitAction"}) {
  LibraryFile file;
  file.path = path;
  file.exists = true;
  file.readable = true;
  file.pe.layout = pe::Layout::kPe32;
  file.pe.machine = pe::kMachineI386;
  file.pe.dll = true;
  file.pe.export_table = pe::Table::kRead;
  file.pe.import_table = pe::Table::kRead;
  file.pe.exports = Exported(std::move(exports));
  return file;
}

// How an entry point's code returns, as the scan leaves it: found (or not),
// taking pops bytes off the stack.
inline EntryCode Returns(const std::string& name, bool found, std::uint16_t pops) {
  EntryCode code;
  code.name = name;
  code.first_return.found = found;
  code.first_return.pops = pops;
  return code;
}

// The file's tree with the libraries of those names imported and found
// nowhere, as the walk leaves it.
inline void NeedsMissing(LibraryFile& file, const std::vector<std::string>& names) {
  ImportTree& tree = file.tree;
  tree.walked = true;
  tree.nodes.assign(1, TreeNode{});
  tree.nodes[0].name = "X.dll";
  tree.nodes[0].path = file.path;
  tree.nodes[0].origin = Origin::kLibrary;
  for (const std::string& name : names) {
    TreeNode node;
    node.name = name;
    node.parent = 0;
    tree.nodes[0].imports.push_back(tree.nodes.size());
    TreeProblem problem;
    problem.node = tree.nodes.size();
    problem.importer = 0;
    tree.nodes.push_back(node);
    tree.problems.push_back(problem);
  }
}

// What a state makes of a name, by the library's rule over the folder (no
// short names to expand in these tables).
inline StateOf StateRule(const std::wstring& folder) {
  return [folder](const std::wstring& name) {
    wchar_t path[260];
    return vel::actions::StateLibraryPath(folder.c_str(), name.c_str(), path, 260);
  };
}

// The finding of that check and verdict that holds the words, or null.
inline const Finding* FindingWith(const Findings& findings, const std::string& check, Verdict verdict,
                                  const std::wstring& words) {
  for (const Finding& f : findings) {
    if (f.check == check && f.verdict == verdict && f.text.find(words) != std::wstring::npos) return &f;
  }
  return nullptr;
}

inline InstallFacts GoodInstall() {
  InstallFacts facts;
  facts.folder_status = 0;
  facts.folder = L"C:\\Vel";
  facts.source = L"product key";
  facts.folder_exists = true;
  facts.version_status = 0;
  facts.version = L"1.0.0.1";
  facts.on_screen_program = true;
  facts.packages = {{L"{A1E8790E-E327-5AEC-81AD-2525B2846617}", L"1.0.0.1"}};
  return facts;
}

}  // namespace vel::test
