// The loader's view of a library (velctl's doctor/import_tree): whatever the
// bytes, the walk ends, lists each library once, keeps its indices within
// the tree, and the verdict's words stay within what the tree holds. The
// bytes after the first are one file; the first byte's low three bits say
// in which of the three folders of the search that file stands under every
// name asked for (the library's own folder, the program's, the system's),
// so that every library it imports, and every one its exports forward to,
// is that same file again: loops, forwarders back into itself, names with
// folders, API sets and KnownDLLs (bit 3 makes "kernel32.dll" one).
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "doctor/import_tree.h"
#include "doctor/library_file.h"
#include "pe/pe_file.h"

namespace {

using namespace velctl::doctor;

const std::wstring kFolders[] = {L"C:\\Vel", L"C:\\Programs", L"C:\\windows\\system32"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned choice = data[0];
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
  std::memcpy(bytes.get(), data + 1, size - 1);
  LibraryFile file;
  file.exists = true;
  file.readable = true;
  file.pe = velctl::pe::ReadPeFile(bytes.get(), size - 1);

  std::map<std::wstring, LibraryFile> asked;
  const FileFacts facts = [&](const std::wstring& path) -> const LibraryFile& {
    auto found = asked.find(path);
    if (found != asked.end()) return found->second;
    LibraryFile at = file;
    at.path = path;
    bool here = false;
    for (int f = 0; f < 3; ++f) {
      if ((choice & (1u << f)) != 0 && path.compare(0, kFolders[f].size() + 1, kFolders[f] + L"\\") == 0) here = true;
    }
    if (!here) at = LibraryFile{path, false, false, false, {}, {}};
    return asked.emplace(path, at).first->second;
  };
  const std::wstring root = kFolders[0] + L"\\Root.dll";
  std::vector<std::string> known;
  if ((choice & 8u) != 0) known.push_back("kernel32.dll");
  file.path = root;
  asked.emplace(root, file);
  file.tree = WalkImportTree(root, DependencySearch(root, false, kFolders[1], kFolders[2], known), facts, kEntryPoints);

  const ImportTree& tree = file.tree;
  // Each library once: at most one for each name imported or forwarded to, and the library itself.
  std::size_t names = 1 + file.pe.exports.size();
  for (const velctl::pe::Import& import : file.pe.imports) names += 1 + import.functions.size();
  if (tree.nodes.size() > names) std::abort();
  std::size_t edges = 0;
  for (const TreeNode& node : tree.nodes) {
    for (std::size_t n : node.imports) if (n >= tree.nodes.size()) std::abort();
    for (std::size_t n : node.forwards) if (n >= tree.nodes.size()) std::abort();
    if (node.parent != kNoNode && node.parent >= tree.nodes.size()) std::abort();
    edges += node.imports.size() + node.forwards.size();
  }
  for (const TreeProblem& p : tree.problems) {
    if (p.node >= tree.nodes.size() || p.importer >= tree.nodes.size()) std::abort();
    if (p.for_function && p.from >= tree.nodes.size()) std::abort();
    if (tree.Chain(p.node).size() > tree.nodes.size()) std::abort();
  }
  for (const std::vector<std::size_t>& loop : tree.loops) {
    if (loop.size() < 2 || loop.front() != loop.back()) std::abort();
  }
  if (ImportTreeLines(tree).size() > 1 + edges) std::abort();
  for (Role role : {Role::kActionLibrary, Role::kState, Role::kKeyPush, Role::kProductLibrary}) {
    const FileVerdict verdict = JudgeLibraryFile(file, role);
    // The words name one problem: its chain, its function and its forwarders.
    if (verdict.what.size() > 4096 + 1100 * (tree.nodes.size() + 40)) std::abort();
  }
  return 0;
}
