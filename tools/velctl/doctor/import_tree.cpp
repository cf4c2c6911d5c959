#include "doctor/import_tree.h"

#include <cwctype>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "actions/action_rules.h"
#include "doctor/library_file.h"
#include "doctor/wording.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

namespace rules = vel::actions;

// Forwarders are followed this far before a chain of them counts as a loop.
constexpr std::size_t kMostForwards = 32;

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The key of a path: the file system ignores case, and takes "/" for "\".
std::wstring PathKey(std::wstring path) {
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  return path;
}

bool IsApiSet(const std::string& lower) {
  return lower.compare(0, 7, "api-ms-") == 0 || lower.compare(0, 7, "ext-ms-") == 0;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The exports of one file, by name and by ordinal, built when first needed.
struct ExportIndex {
  std::unordered_map<std::string, const pe::Export*> by_name;
  std::unordered_map<std::uint32_t, const pe::Export*> by_ordinal;
};

// What a function lookup is after, at one step of its forwarders.
struct Wanted {
  std::string name;  // empty: by ordinal
  std::uint32_t ordinal = 0;
};

class Walk {
 public:
  Walk(const SearchOrder& order, const FileFacts& facts) : order_(order), facts_(facts) {
    for (const std::string& known : order.known_dlls) known_.emplace(LowerAscii(known), true);
  }

  ImportTree Run(const std::wstring& path, const std::vector<std::string>& lookups) {
    TreeNode root;
    root.name = ToNarrow(FileName(path));
    root.path = path;
    root.origin = Origin::kLibrary;
    const LibraryFile& file = facts_(path);
    root.machine = file.pe.machine;
    root.usable = JudgeFileAlone(file, true).usable();
    tree_.nodes.push_back(root);
    files_.push_back(&file);
    indexes_.emplace_back();
    on_stack_.push_back(false);
    by_path_.emplace(PathKey(path), 0);
    // A library that imports the library by its name gets it: the loader
    // takes a module it has loaded by its name before it looks anywhere.
    by_name_.emplace(LowerAscii(tree_.nodes[0].name), 0);
    if (!root.usable) return std::move(tree_);
    tree_.walked = true;
    WalkFrom(0);
    for (const std::string& name : lookups) LookUp(name);
    return std::move(tree_);
  }

 private:
  // Depth first, with a stack of its own, so that no tree is too deep. The
  // libraries on the stack are the ancestors of the one on top, so an import
  // of one of them closes a loop.
  void WalkFrom(std::size_t start) {
    struct Frame {
      std::size_t node;
      std::size_t next;
    };
    std::vector<Frame> stack;
    auto push = [&](std::size_t node) {
      tree_.nodes[node].walked = true;
      on_stack_[node] = true;
      stack.push_back({node, 0});
    };
    push(start);
    while (!stack.empty()) {
      const std::size_t node = stack.back().node;
      const std::vector<pe::Import>& imports = files_[node]->pe.imports;
      if (stack.back().next == imports.size()) {
        on_stack_[node] = false;
        stack.pop_back();
        continue;
      }
      const pe::Import& import = imports[stack.back().next++];
      pending_.clear();
      const std::size_t child = Resolve(import.library, node, &tree_.problems, nullptr);
      tree_.nodes[node].imports.push_back(child);
      if (on_stack_[child]) {
        std::vector<std::size_t> loop;
        for (std::size_t at = node; at != kNoNode && at != child; at = tree_.nodes[at].parent) loop.push_back(at);
        loop.push_back(child);
        std::vector<std::size_t> ordered(loop.rbegin(), loop.rend());
        ordered.push_back(child);
        tree_.loops.push_back(std::move(ordered));
      } else if (Walkable(child) && !tree_.nodes[child].walked) {
        pending_.push_back(child);
      }
      for (const pe::ImportedFunction& function : import.functions) {
        TreeProblem context;
        context.for_function = true;
        context.function = function.by_ordinal ? std::string() : function.name;
        context.ordinal = function.by_ordinal ? function.ordinal : 0;
        context.from = child;
        context.importer = node;
        Find(child, context, &tree_.problems, true, nullptr);
      }
      // The import's library first, then those its forwarders led into.
      for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (!tree_.nodes[*it].walked) push(*it);
      }
    }
  }

  bool Walkable(std::size_t node) const {
    const TreeNode& n = tree_.nodes[node];
    return n.usable && (n.origin == Origin::kFolder || n.origin == Origin::kLibrary);
  }

  // The node of a library name as importer's import (or forwarder) names
  // it, made when first met: its problem, if any, goes to problems, with the
  // function that led there (context) when a forwarder did.
  std::size_t Resolve(const std::string& name, std::size_t importer, std::vector<TreeProblem>* problems,
                      const TreeProblem* context) {
    const std::wstring wide = Widen(name.c_str());
    const std::wstring file_name = LoaderFile(wide);
    // One load finds one file for a name, however many ask for it (by the
    // file's name: "OTHER" of a forwarder is OTHER.dll).
    const std::string lower = LowerAscii(ToNarrow(file_name));
    const auto named = by_name_.find(lower);
    if (named != by_name_.end()) return named->second;
    TreeNode node;
    node.name = name;
    node.parent = importer;
    const LibraryFile* file = nullptr;
    if (rules::ClassifyLibraryName(wide.c_str()) != rules::LibraryName::kBare) {
      node.origin = Origin::kPathName;
    } else if (IsApiSet(lower)) {
      node.origin = Origin::kApiSet;
      node.usable = true;
    } else if (known_.count(lower) != 0 && !order_.system_folder.empty()) {
      node.origin = Origin::kKnownDll;
      node.path = order_.system_folder + L"\\" + file_name;
    } else {
      for (const std::wstring& folder : order_.folders) {
        if (folder.empty()) continue;
        const std::wstring path = folder + L"\\" + file_name;
        const LibraryFile& found = facts_(path);
        if (!found.exists && !found.folder) continue;
        node.path = path;
        node.origin = PathKey(folder) == PathKey(order_.system_folder) ? Origin::kSystem : Origin::kFolder;
        file = &found;
        break;
      }
    }
    const std::wstring key = node.path.empty() ? L"?" + Widen(lower.c_str()) : PathKey(node.path);
    const auto known = by_path_.find(key);
    if (known != by_path_.end()) {
      by_name_.emplace(lower, known->second);
      return known->second;
    }

    TreeProblem problem = context != nullptr ? *context : TreeProblem{};
    problem.node = tree_.nodes.size();
    if (context == nullptr) problem.importer = importer;
    bool faulty = false;
    if (node.origin == Origin::kKnownDll) {
      file = &facts_(node.path);
      // A KnownDLL's section exists whether or not its file can be looked at.
      node.usable = true;
      if (!file->exists) file = nullptr;
    }
    if (file != nullptr) {
      node.machine = file->pe.machine;
      const FileVerdict verdict = JudgeFileAlone(*file, false);
      node.usable = verdict.usable();
      if (!node.usable) {
        problem.problem = Problem::kUnusable;
        problem.fault = verdict.fault;
        problem.what = verdict.what;
        problem.mend = verdict.mend;
        faulty = true;
      }
    } else if (node.origin == Origin::kNotFound || node.origin == Origin::kPathName) {
      problem.problem = node.origin == Origin::kNotFound ? Problem::kNotFound : Problem::kPathName;
      faulty = true;
    }
    tree_.nodes.push_back(std::move(node));
    files_.push_back(file);
    indexes_.emplace_back();
    on_stack_.push_back(false);
    by_path_.emplace(key, problem.node);
    by_name_.emplace(lower, problem.node);
    if (faulty && problems != nullptr) problems->push_back(std::move(problem));
    return problem.node;
  }

  const ExportIndex& Index(std::size_t node) {
    std::unique_ptr<ExportIndex>& index = indexes_[node];
    if (!index) {
      index = std::make_unique<ExportIndex>();
      for (const pe::Export& e : files_[node]->pe.exports) {
        if (!e.name.empty()) index->by_name.emplace(e.name, &e);
        index->by_ordinal.emplace(e.ordinal, &e);
      }
    }
    return *index;
  }

  // Follows the function of context into the library node and through its
  // forwarders. True when it ends at a function of a usable library (or of
  // an API set, or a KnownDLL that could not be read), with the forwarders
  // it followed into followed; otherwise the reason goes to problems. In the
  // load (walk), the libraries the forwarders lead into are walked too, and
  // a library's fault is told once, when it is first met; for a lookup, they
  // are only checked, and the fault is told for the lookup.
  bool Find(std::size_t node, TreeProblem context, std::vector<TreeProblem>* problems, bool walk,
            std::vector<std::string>* followed) {
    Wanted wanted{context.function, context.ordinal};
    std::set<std::pair<std::size_t, std::string>> seen;  // (library, "name" or "#ordinal") followed into
    for (std::size_t step = 0;; ++step) {
      if (!seen.emplace(node, wanted.name.empty() ? "#" + std::to_string(wanted.ordinal) : wanted.name).second) {
        context.problem = Problem::kLacksFunction;
        context.node = node;
        context.forward_loop = true;
        problems->push_back(std::move(context));
        return false;
      }
      const TreeNode& n = tree_.nodes[node];
      if (!n.usable) {
        // Told once, when the library was first met; a lookup tells it again.
        if (!walk) {
          context.problem = n.origin == Origin::kNotFound   ? Problem::kNotFound
                            : n.origin == Origin::kPathName ? Problem::kPathName
                                                            : Problem::kUnusable;
          context.node = node;
          if (files_[node] != nullptr) {
            const FileVerdict verdict = JudgeFileAlone(*files_[node], false);
            context.fault = verdict.fault;
            context.what = verdict.what;
            context.mend = verdict.mend;
          }
          problems->push_back(context);
        }
        return false;
      }
      if (files_[node] == nullptr) return true;  // an API set, or a KnownDLL not looked at
      const ExportIndex& index = Index(node);
      const pe::Export* found = nullptr;
      if (wanted.name.empty()) {
        const auto it = index.by_ordinal.find(wanted.ordinal);
        if (it != index.by_ordinal.end()) found = it->second;
      } else {
        const auto it = index.by_name.find(wanted.name);
        if (it != index.by_name.end()) found = it->second;
      }
      pe::Forward forward;
      const bool forwarded = found != nullptr && !found->forward.empty();
      if (found == nullptr || (forwarded && (!pe::SplitForward(found->forward, forward) || step == kMostForwards))) {
        context.problem = Problem::kLacksFunction;
        context.node = node;
        if (found != nullptr) context.forwards.push_back(found->forward);
        problems->push_back(std::move(context));
        return false;
      }
      if (!forwarded) {
        if (followed != nullptr) *followed = context.forwards;
        return true;
      }
      context.forwards.push_back(found->forward);
      const std::size_t before = tree_.nodes.size();
      // The loader adds ".dll" to the forwarder's library as to any name without an extension.
      const std::string library = ToNarrow(LoaderFile(Widen(forward.library.c_str())));
      const std::size_t target = Resolve(library, node, walk ? problems : nullptr, &context);
      bool listed = false;
      for (std::size_t f : tree_.nodes[node].forwards) listed = listed || f == target;
      if (!listed) tree_.nodes[node].forwards.push_back(target);
      if (walk && tree_.nodes.size() > before && !tree_.nodes[target].usable) return false;  // told by Resolve
      if (walk && Walkable(target) && !tree_.nodes[target].walked) pending_.push_back(target);
      node = target;
      wanted = Wanted{forward.name, forward.ordinal};
    }
  }

  void LookUp(const std::string& name) {
    ExportLookup lookup;
    lookup.name = name;
    lookup.exported = pe::FindExport(files_[0]->pe, name) != nullptr;
    if (lookup.exported) {
      TreeProblem context;
      context.for_function = true;
      context.function = name;
      context.from = 0;
      context.importer = 0;
      std::vector<TreeProblem> problems;
      lookup.found = Find(0, context, &problems, false, &lookup.forwards);
      if (!problems.empty()) {
        lookup.problem = problems.front();
        lookup.forwards = lookup.problem.forwards;
      }
    }
    tree_.lookups.push_back(std::move(lookup));
  }

  static std::string ToNarrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return out;
  }

  const SearchOrder& order_;
  const FileFacts& facts_;
  std::map<std::string, bool> known_;
  ImportTree tree_;
  std::vector<const LibraryFile*> files_;  // by node: its facts, null when it has none
  std::vector<std::unique_ptr<ExportIndex>> indexes_;
  std::map<std::wstring, std::size_t> by_path_;  // the nodes by their files (or names, when none)
  std::map<std::string, std::size_t> by_name_;    // and by the names that led to them, lower case
  std::vector<bool> on_stack_;
  std::vector<std::size_t> pending_;  // libraries to walk next, met at the import in hand
};

}  // namespace

SearchOrder DependencySearch(const std::wstring& library_path, bool bare, const std::wstring& program_folder,
                             const std::wstring& system_folder, const std::vector<std::string>& known_dlls) {
  SearchOrder order;
  order.system_folder = system_folder;
  order.known_dlls = known_dlls;
  if (!bare) order.folders.push_back(FolderOf(library_path));
  for (const std::wstring& folder : {program_folder, system_folder}) {
    if (folder.empty()) continue;
    bool seen = false;
    for (const std::wstring& earlier : order.folders) seen = seen || PathKey(earlier) == PathKey(folder);
    if (!seen) order.folders.push_back(folder);
  }
  return order;
}

std::vector<std::string> ImportTree::Chain(std::size_t node) const {
  std::vector<std::string> names;
  for (std::size_t at = node; at != kNoNode && at < nodes.size(); at = nodes[at].parent) {
    names.insert(names.begin(), nodes[at].name);
    if (names.size() > nodes.size()) break;
  }
  return names;
}

const ExportLookup* ImportTree::Lookup(const std::string& name) const {
  for (const ExportLookup& lookup : lookups) {
    if (lookup.name == name) return &lookup;
  }
  return nullptr;
}

ImportTree WalkImportTree(const std::wstring& path, const SearchOrder& order, const FileFacts& facts,
                          const std::vector<std::string>& lookups) {
  return Walk(order, facts).Run(path, lookups);
}

std::vector<std::wstring> ImportTreeLines(const ImportTree& tree) {
  std::vector<std::wstring> lines;
  if (tree.nodes.empty()) return lines;
  auto where = [](const TreeNode& n) -> std::wstring {
    switch (n.origin) {
      case Origin::kLibrary:
        return n.path;
      case Origin::kFolder:
        return n.path + (n.usable ? L"" : L" (cannot be used)");
      case Origin::kSystem:
        return n.path + L" (the system's)";
      case Origin::kKnownDll:
        return n.path + L" (a KnownDLL)";
      case Origin::kApiSet:
        return L"an API set, resolved by the system";
      case Origin::kNotFound:
        return L"NOT FOUND";
      case Origin::kPathName:
        return L"a path, not a library's name: never looked for";
    }
    return L"";
  };
  std::vector<bool> shown(tree.nodes.size(), false);
  struct Frame {
    std::size_t node;
    std::size_t depth;
    std::size_t next;
  };
  std::vector<bool> on_stack(tree.nodes.size(), false);
  std::vector<Frame> stack{{0, 0, 0}};
  shown[0] = true;
  on_stack[0] = true;
  lines.push_back(Widen(tree.nodes[0].name.c_str()) + L"  " + where(tree.nodes[0]));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const TreeNode& n = tree.nodes[frame.node];
    const std::size_t count = n.imports.size() + n.forwards.size();
    if (frame.next == count) {
      on_stack[frame.node] = false;
      stack.pop_back();
      continue;
    }
    const bool forward = frame.next >= n.imports.size();
    const std::size_t child = forward ? n.forwards[frame.next - n.imports.size()] : n.imports[frame.next];
    ++frame.next;
    const std::size_t depth = frame.depth + 1;
    const TreeNode& c = tree.nodes[child];
    std::wstring line(2 * depth, L' ');
    line += (forward ? L"(forwarded to) " : L"") + Widen(c.name.c_str());
    if (on_stack[child]) {
      lines.push_back(line + L"  (loop: it imports a library that needs it)");
    } else if (shown[child]) {
      lines.push_back(line + L"  (again)");
    } else {
      shown[child] = true;
      lines.push_back(line + L"  " + where(c));
      if (!c.imports.empty() || !c.forwards.empty()) {
        on_stack[child] = true;
        stack.push_back({child, depth, 0});
      }
    }
  }
  return lines;
}

}  // namespace velctl::doctor
