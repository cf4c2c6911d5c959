// The loader's view of a library: the libraries it imports, found where the
// loader will find them, the functions it needs of each, and the libraries
// those import in turn, walked to the leaves; what makes the load fail,
// with the chain that leads to it; and where the library's own entry points
// lead when they are forwarded.
//
// Plain code over the files' facts: whoever calls reads each file (once, by
// its path) and hands it in through FileFacts; the walk makes no system
// call. How it follows the loader:
// - A name is looked for in the folders of the search order, in order (the
//   library's own folder for a library loaded by full path, the program's
//   folder, the system folder); a name without an extension gets ".dll".
//   A KnownDLL always comes from the system folder; an API-set name
//   (api-ms-..., ext-ms-...) is the system's to resolve and counts as
//   present. A name with a folder or drive in it is never looked for.
// - The first file found is the one the loader takes: when it is no library
//   the loader can use (a 64-bit one, a damaged or cut one), the load fails.
// - A function is found by its exact name or its ordinal; an export that is
//   forwarded ("OTHER.Function") is followed into the library it names, as
//   the loader follows it, which loads that library too.
// - The system's own libraries (those of the system folder, and KnownDLLs)
//   are taken as complete: the functions imported from them are checked,
//   their own imports are not walked.
// - Every library is walked once however many import it, so the walk takes
//   time linear in the tree; libraries that import each other (which the
//   loader allows) end the walk there and are reported as loops.
// - A lookup of one of the library's own exports (GetProcAddress, as the
//   product finds the entry points) follows its forwarders the same way;
//   the library a lookup leads to is checked, not walked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velctl::doctor {

struct LibraryFile;
enum class FileFault;

// Where the loader looks for the libraries a library imports.
struct SearchOrder {
  std::vector<std::wstring> folders;    // in order, each without a trailing separator
  std::wstring system_folder;           // the last of them: the system's own libraries live there
  std::vector<std::string> known_dlls;  // the KnownDLLs' file names, lower case
};

// The order for a library at library_path: loaded by a full path, its own
// folder, then the program's, then the system's; found by a bare name
// (bare), the program's folder and then the system's, as for the name.
SearchOrder DependencySearch(const std::wstring& library_path, bool bare, const std::wstring& program_folder,
                             const std::wstring& system_folder, const std::vector<std::string>& known_dlls);

// The facts of the file at a path, read once by whoever calls: a missing
// file is a LibraryFile whose exists is false. The reference must stay
// valid for the walk's length.
using FileFacts = std::function<const LibraryFile&(const std::wstring& path)>;

enum class Origin {
  kLibrary,   // the library itself
  kFolder,    // found in a folder of the search before the system folder
  kSystem,    // found in the system folder: the system's own
  kKnownDll,  // a KnownDLL: the system's own, from the system folder
  kApiSet,    // an API-set name, which the system resolves itself
  kNotFound,  // in none of the folders
  kPathName,  // named with a folder or a drive, never looked for
};

constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

struct TreeNode {
  std::string name;  // as imported (the library itself: its file name)
  std::wstring path;  // the file the loader uses; empty for an API set, a name not found or a path
  Origin origin = Origin::kNotFound;
  std::uint16_t machine = 0;     // of its file, when it has one
  std::size_t parent = kNoNode;  // the library that first needed it (kNoNode for the library itself)
  std::vector<std::size_t> imports;   // the libraries it imports, in its table's order, when walked
  std::vector<std::size_t> forwards;  // the libraries its exports were followed into
  bool usable = false;  // a file the loader can use (or an API set)
  bool walked = false;  // its imports were walked
};

enum class Problem {
  kNotFound,       // a library needed is found nowhere
  kPathName,       // a library needed is named with a folder or drive
  kUnusable,       // found, but the loader cannot use the file (fault says why)
  kLacksFunction,  // a library needed does not export a function imported from it
};

// One thing that makes the load (or a lookup) fail.
struct TreeProblem {
  Problem problem = Problem::kNotFound;
  std::size_t node = kNoNode;      // the library at fault: missing, unusable, or lacking the function
  std::size_t importer = kNoNode;  // the library whose import table needs it
  FileFault fault{};               // kUnusable: what is wrong with its file,
  std::wstring what;               // in the file verdict's words ("is a 64-bit library ..."),
  std::wstring mend;               // and how to mend it
  // The function that led here, when one did (kLacksFunction always; the
  // others when a forwarder named the library): as imported from `from`.
  bool for_function = false;
  std::string function;  // its name, empty when by ordinal
  std::uint32_t ordinal = 0;
  std::size_t from = kNoNode;         // the library it was imported from (or looked up in)
  std::vector<std::string> forwards;  // the forwarders followed from there, as written ("OTHER.Function")
  bool forward_loop = false;          // kLacksFunction: the forwarders come back to one followed before
};

// A lookup of one of the library's own exports by name.
struct ExportLookup {
  std::string name;
  bool exported = false;
  std::vector<std::string> forwards;  // the forwarders it followed
  bool found = false;                 // it ends at a function of a library that can be used
  TreeProblem problem;                // when exported but not found: why
};

struct ImportTree {
  bool walked = false;               // the library's imports could be walked (its file is usable)
  std::vector<TreeNode> nodes;       // nodes[0] is the library itself
  std::vector<TreeProblem> problems; // what makes the load fail, in the order the walk meets them
  std::vector<std::vector<std::size_t>> loops;  // each: a library, the ones that lead back, and it again
  std::vector<ExportLookup> lookups;

  // The names from the library to node: {"A.dll", "B.dll", "C.dll"}.
  std::vector<std::string> Chain(std::size_t node) const;
  const ExportLookup* Lookup(const std::string& name) const;
};

// Walks the tree of the library at path (its facts through facts) and looks
// up the exports named in lookups.
ImportTree WalkImportTree(const std::wstring& path, const SearchOrder& order, const FileFacts& facts,
                          const std::vector<std::string>& lookups);

// The tree in lines, for a reader: each library once with where it was
// found, indented under the one that first needs it; a library met again
// as "(again)", a loop as "(loop)".
std::vector<std::wstring> ImportTreeLines(const ImportTree& tree);

}  // namespace velctl::doctor
