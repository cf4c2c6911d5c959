// Writes the PE reader's crafted seeds into a folder: the shapes that made a
// reader count bytes more than once or walk the sections for every address
// (tests/support/crafted_pe.h), and a small library with imports by name and
// ordinal and forwarded exports. fuzz/corpus/pe_file/ holds what it wrote:
//   write_pe_seeds fuzz/corpus/pe_file      (built by fuzz/CMakeLists.txt)
#include <cstdio>
#include <string>

#include "crafted_pe.h"

namespace crafted = vel::test::crafted;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_pe_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::pair<const char*, std::string> seeds[] = {
      {"overlapping-sections", crafted::OverlappingSections(40, 20)},
      {"shared-names", crafted::SharedNames(64)},
      {"many-sections", crafted::ManySections(1200, 1)},
      {"imports-and-forwards",
       crafted::Library("Seed.dll", {"crvDoAction", "crvInitAction=Other.crvInitAction", "Numbered=Other.#7"},
                        {{"KERNEL32.dll", {"CreateFileW", "#12"}}, {"Other.dll", {"Init"}}})},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = folder + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "write_pe_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
