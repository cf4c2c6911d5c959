// Library files made from bytes: headers, sections and tables laid out as a
// test asks, for the shapes no linker makes (sections that map the same
// bytes, shared names, tens of thousands of sections) and for trees of
// libraries that only need to be read, never loaded (the benchmarks' import
// trees). Plain code over bytes, no Windows header: the native fuzzing build
// writes the reader's seeds with it too.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vel::test::crafted {

constexpr std::uint32_t kPeAt = 0x80;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kExportDirectory = 0;

inline std::uint32_t Align(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

// A 32-bit DLL's headers with room for section_count sections; the bytes
// after them are the test's to fill (Put*, Grow).
class Image {
 public:
  explicit Image(std::uint32_t section_count, std::uint16_t machine = kMachineI386) : count_(section_count) {
    bytes_.assign(FirstData(), '\0');
    bytes_[0] = 'M';
    bytes_[1] = 'Z';
    Put32(0x3C, kPeAt);
    std::memcpy(&bytes_[kPeAt], "PE\0\0", 4);
    Put16(kPeAt + 4, machine);
    Put16(kPeAt + 6, static_cast<std::uint16_t>(section_count));
    Put16(kPeAt + 20, 224);     // the optional header's size (PE32, 16 directories)
    Put16(kPeAt + 22, 0x2102);  // executable, 32-bit, DLL
    const std::uint32_t optional = kPeAt + 24;
    Put16(optional, 0x10B);
    Put32(optional + 32, 0x1000);  // section alignment
    Put32(optional + 36, 0x200);   // file alignment
    Put32(optional + 60, FirstData());
    Put32(optional + 92, 16);  // data directories
  }

  // Where the section headers end and the data may begin (0x200-aligned).
  std::uint32_t FirstData() const { return Align(SectionsAt() + 40 * count_, 0x200); }
  std::uint32_t SectionsAt() const { return kPeAt + 24 + 224; }

  void Section(std::uint32_t index, std::uint32_t address, std::uint32_t virtual_size, std::uint32_t raw_offset,
               std::uint32_t raw_size) {
    const std::uint32_t s = SectionsAt() + 40 * index;
    std::memcpy(&bytes_[s], ".data\0\0\0", 8);
    Put32(s + 8, virtual_size);
    Put32(s + 12, address);
    Put32(s + 16, raw_size);
    Put32(s + 20, raw_offset);
    Put32(s + 36, 0xC0000040);  // initialised data, read, write
    Put32(kPeAt + 24 + 56, std::max(Get32(kPeAt + 24 + 56), Align(address + virtual_size, 0x1000)));
  }
  void Directory(std::uint32_t index, std::uint32_t rva, std::uint32_t size) {
    Put32(kPeAt + 24 + 96 + 8 * index, rva);
    Put32(kPeAt + 24 + 96 + 8 * index + 4, size);
  }

  void Grow(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  void Put16(std::size_t at, std::uint16_t v) {
    Grow(at + 2);
    std::memcpy(&bytes_[at], &v, 2);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    Grow(at + 4);
    std::memcpy(&bytes_[at], &v, 4);
  }
  void PutText(std::size_t at, const std::string& text) {
    Grow(at + text.size() + 1);
    std::memcpy(&bytes_[at], text.c_str(), text.size() + 1);
  }
  std::uint32_t Get32(std::size_t at) const {
    std::uint32_t v = 0;
    std::memcpy(&v, &bytes_[at], 4);
    return v;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::uint32_t count_;
  std::string bytes_;
};

// An import table whose descriptors `sections` sections all map: each
// section maps the same block of the file, one after another in the image,
// so a reader that follows the descriptors through the image meets the same
// block again in every section. The block holds per_block descriptors, each
// naming a library of its own ("M0001.dll" ...) with an empty list of
// functions of its own; the section after the last copy holds the
// descriptor that ends the list. A reader that took each copy for new
// descriptors would list sections * per_block imports: 40 sections of 20
// make a file of 4 KB with 800.
inline std::string OverlappingSections(std::uint32_t sections, std::uint32_t per_block) {
  Image image(sections + 2);
  const std::uint32_t block = per_block * 20;
  const std::uint32_t block_at = image.FirstData();
  const std::uint32_t names_at = block_at + Align(block, 0x200);
  const std::uint32_t names_size = Align(per_block * 16, 0x200);
  const std::uint32_t end_at = names_at + names_size;
  const std::uint32_t names_rva = 0x1000;
  for (std::uint32_t d = 0; d < per_block; ++d) {
    char text[16];
    std::snprintf(text, sizeof text, "M%04u.dll", static_cast<unsigned>(d % 10000));
    image.PutText(names_at + 16 * d, text);
    image.Put32(block_at + 20 * d + 0, names_rva + 16 * d + 12);  // its functions: none (a 0 entry of its own)
    image.Put32(block_at + 20 * d + 12, names_rva + 16 * d);
    image.Put32(block_at + 20 * d + 16, names_rva + 16 * d + 12);
  }
  image.Grow(end_at + 0x200);
  const std::uint32_t first = names_rva + Align(names_size, 0x1000);
  for (std::uint32_t s = 0; s < sections; ++s) image.Section(s, first + s * block, block, block_at, block);
  image.Section(sections, first + sections * block, 0x200, end_at, 0x200);
  image.Section(sections + 1, names_rva, names_size, names_at, names_size);
  image.Directory(kImportDirectory, first, block);
  return image.bytes();
}

// An import table of descriptors that all name one library by the same
// bytes, each with an empty list of functions of its own: a reader that read
// the name once per descriptor would read it descriptors times.
inline std::string SharedNames(std::uint32_t descriptors) {
  Image image(1);
  const std::uint32_t at = image.FirstData();
  const std::uint32_t rva = 0x1000;
  const std::uint32_t name = (descriptors + 1) * 20;
  const std::uint32_t lists = name + 16;
  image.PutText(at + name, "KERNEL32.dll");
  for (std::uint32_t d = 0; d < descriptors; ++d) {
    image.Put32(at + 20 * d + 0, rva + lists + 4 * d);
    image.Put32(at + 20 * d + 12, rva + name);
    image.Put32(at + 20 * d + 16, rva + lists + 4 * d);
  }
  const std::uint32_t size = Align(lists + 4 * descriptors, 0x200);
  image.Grow(at + size);
  image.Section(0, rva, size, at, size);
  image.Directory(kImportDirectory, rva, descriptors * 20);
  return image.bytes();
}

// A library of `sections` sections, back to back in the file and in the
// image, and an import table that runs across all of them: every section
// but the last holds per_section descriptors, each naming a library of its
// own ("L00001.dll" ...) with one function by ordinal (its number); the last
// one the descriptor that ends the list, the names and the lists. A reader
// that looked for each address section by section would take `sections`
// steps for each descriptor.
inline std::string ManySections(std::uint32_t sections, std::uint32_t per_section) {
  Image image(sections);
  const std::uint32_t at = image.FirstData();
  const std::uint32_t rva = 0x1000;
  const std::uint32_t block = per_section * 20;
  const std::uint32_t descriptors = (sections - 1) * per_section;
  const std::uint32_t last = at + (sections - 1) * block;  // the last section, in the file
  const std::uint32_t last_rva = rva + (sections - 1) * block;
  const std::uint32_t names = 20;
  const std::uint32_t lists = names + descriptors * 12;
  const std::uint32_t last_size = lists + descriptors * 8;
  image.Grow(last + last_size);
  for (std::uint32_t s = 0; s + 1 < sections; ++s) image.Section(s, rva + s * block, block, at + s * block, block);
  image.Section(sections - 1, last_rva, last_size, last, last_size);
  for (std::uint32_t d = 0; d < descriptors; ++d) {
    char text[16];
    std::snprintf(text, sizeof text, "L%05u.dll", static_cast<unsigned>(d % 100000));
    image.PutText(last + names + 12 * d, text);
    image.Put32(at + 20 * d + 0, last_rva + lists + 8 * d);
    image.Put32(at + 20 * d + 12, last_rva + names + 12 * d);
    image.Put32(at + 20 * d + 16, last_rva + lists + 8 * d);
    image.Put32(last + lists + 8 * d, 0x80000000u | ((d + 1) & 0xFFFF));
  }
  image.Directory(kImportDirectory, rva, descriptors * 20);
  return image.bytes();
}

// A library's tables as a test wants them, readable but never meant to be
// loaded: the functions it exports (by name, in one section with no code;
// "name=LIBRARY.function" for a forwarder), and the libraries it imports
// with the functions it needs of each (by name; "#N" for ordinal N).
struct Needs {
  std::string library;
  std::vector<std::string> functions;
};

inline std::string Library(const std::string& name, std::vector<std::string> exports, const std::vector<Needs>& imports,
                           std::uint16_t machine = kMachineI386) {
  Image image(1, machine);
  const std::uint32_t at = image.FirstData();
  const std::uint32_t rva = 0x1000;
  std::string data(16, '\xC3');  // the "code" every export points at: ret
  auto here = [&] { return static_cast<std::uint32_t>(data.size()); };
  auto put32 = [&](std::uint32_t off, std::uint32_t v) { std::memcpy(&data[off], &v, 4); };
  auto put16 = [&](std::uint32_t off, std::uint16_t v) { std::memcpy(&data[off], &v, 2); };
  auto text = [&](const std::string& t) {
    const std::uint32_t off = here();
    data += t;
    data.push_back('\0');
    if (data.size() % 2) data.push_back('\0');
    return off;
  };
  auto room = [&](std::size_t n) {
    const std::uint32_t off = here();
    data.append(n, '\0');
    return off;
  };

  std::uint32_t export_at = 0;
  std::uint32_t export_size = 0;
  if (!exports.empty()) {
    std::sort(exports.begin(), exports.end());
    const std::uint32_t n = static_cast<std::uint32_t>(exports.size());
    export_at = room(40);
    const std::uint32_t functions = room(4 * n);
    const std::uint32_t names = room(4 * n);
    const std::uint32_t ordinals = room(2 * n + 2);
    put32(export_at + 12, rva + text(name));
    put32(export_at + 16, 1);
    put32(export_at + 20, n);
    put32(export_at + 24, n);
    put32(export_at + 28, rva + functions);
    put32(export_at + 32, rva + names);
    put32(export_at + 36, rva + ordinals);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t forward = exports[i].find('=');
      put32(names + 4 * i, rva + text(exports[i].substr(0, forward)));
      put32(functions + 4 * i, forward == std::string::npos ? rva : rva + text(exports[i].substr(forward + 1)));
      put16(ordinals + 2 * i, static_cast<std::uint16_t>(i));
    }
    export_size = here() - export_at;
  }
  std::uint32_t import_at = 0;
  if (!imports.empty()) {
    import_at = room(20 * (imports.size() + 1));
    for (std::size_t d = 0; d < imports.size(); ++d) {
      const std::vector<std::string>& functions = imports[d].functions;
      const std::uint32_t lookup = room(4 * (functions.size() + 1));
      const std::uint32_t addresses = room(4 * (functions.size() + 1));
      for (std::size_t f = 0; f < functions.size(); ++f) {
        std::uint32_t entry = 0;
        if (!functions[f].empty() && functions[f][0] == '#') {
          entry = 0x80000000u | static_cast<std::uint32_t>(std::stoul(functions[f].substr(1)));
        } else {
          const std::uint32_t hint = room(2);
          text(functions[f]);
          entry = rva + hint;
        }
        put32(lookup + 4 * static_cast<std::uint32_t>(f), entry);
        put32(addresses + 4 * static_cast<std::uint32_t>(f), entry);
      }
      const std::uint32_t descriptor = import_at + 20 * static_cast<std::uint32_t>(d);
      put32(descriptor + 0, rva + lookup);
      put32(descriptor + 12, rva + text(imports[d].library));
      put32(descriptor + 16, rva + addresses);
    }
  }
  const std::uint32_t used = here();
  const std::uint32_t size = Align(used, 0x200);
  data.resize(size, '\0');
  image.Section(0, rva, used, at, size);
  if (!exports.empty()) image.Directory(kExportDirectory, rva + export_at, export_size);
  if (!imports.empty()) {
    image.Directory(kImportDirectory, rva + import_at, 20 * static_cast<std::uint32_t>(imports.size() + 1));
  }
  image.Grow(at);
  return image.bytes().substr(0, at) + data;
}

}  // namespace vel::test::crafted
