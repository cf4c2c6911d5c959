// Writes the crafted seeds of the PE reader and of the import-tree walk
// into a corpus folder: the shapes that made a reader count bytes more than
// once or walk the sections for every address (tests/support/crafted_pe.h),
// and small libraries with imports by name and ordinal and forwarded
// exports (for the walk, after the byte that places them). fuzz/corpus/
// holds what it wrote:
//   write_pe_seeds fuzz/corpus      (built by fuzz/CMakeLists.txt)
#include <cstdio>
#include <string>

#include "crafted_pe.h"

namespace crafted = vel::test::crafted;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_pe_seeds CORPUS\n");
    return 2;
  }
  const std::string corpus = argv[1];
  const std::string library =
      crafted::Library("Seed.dll", {"crvDoAction", "crvInitAction=Other.crvInitAction", "Numbered=Other.#7"},
                       {{"KERNEL32.dll", {"CreateFileW", "#12"}}, {"Other.dll", {"Init"}}});
  // Every name it asks for is the file itself: it imports and forwards to itself.
  const std::string itself = crafted::Library(
      "Self.dll", {"crvDoAction=Self.crvDoAction", "crvInitAction=Next.Init", "Init=Self.#1", "Value"},
      {{"Self.dll", {"Value", "#3"}}, {"api-ms-win-core-synch-l1-2-0.dll", {"Wait"}}, {"..\\Up.dll", {"X"}},
       {"kernel32.dll", {"CreateFileW"}}});
  const std::pair<const char*, std::string> seeds[] = {
      {"pe_file/overlapping-sections", crafted::OverlappingSections(40, 20)},
      {"pe_file/shared-names", crafted::SharedNames(64)},
      {"pe_file/many-sections", crafted::ManySections(1200, 1)},
      {"pe_file/imports-and-forwards", library},
      {"import_tree/in-every-folder", std::string(1, '\x07') + itself},
      {"import_tree/beside-it-alone", std::string(1, '\x01') + itself},
      {"import_tree/known-dll", std::string(1, '\x0C') + library},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = corpus + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "write_pe_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
