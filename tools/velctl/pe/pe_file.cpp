#include "pe/pe_file.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace velctl::pe {

namespace {

// The fixed layout of the headers, in bytes.
constexpr std::size_t kNewHeaderOffsetAt = 0x3C;  // e_lfanew in the MZ header
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kExportDirectorySize = 40;
constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kLongestName = 1024;
// Ordinals are 16 bits: no loader reaches a function or a name past these.
constexpr std::uint32_t kMostExports = 0x10000;
// Where the optional header keeps the count of its data directories.
constexpr std::size_t kDirectoryCountAtPe32 = 92;
constexpr std::size_t kDirectoryCountAtPe32Plus = 108;
constexpr std::uint32_t kExportDirectory = 0;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;
// The version block's resource type (RT_VERSION) and its fixed part's mark.
constexpr std::uint32_t kVersionResource = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

class Bytes {
 public:
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::optional<std::uint64_t> U64(std::uint64_t at) const {
    if (!Fits(at, 8)) return std::nullopt;
    return static_cast<std::uint64_t>(*U32(at)) | (static_cast<std::uint64_t>(*U32(at + 4)) << 32);
  }
  std::optional<std::uint32_t> U32(std::uint64_t at) const {
    if (!Fits(at, 4)) return std::nullopt;
    const unsigned char* p = data_ + at;
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  }
  std::optional<std::uint16_t> U16(std::uint64_t at) const {
    if (!Fits(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
  }
  // A terminated 8-bit text that starts at at and ends before limit.
  std::optional<std::string> Text(std::uint64_t at, std::uint64_t limit) const {
    if (limit > size_) limit = size_;
    std::string text;
    for (std::uint64_t i = at; i < limit && text.size() <= kLongestName; ++i) {
      if (data_[i] == 0) return text;
      text.push_back(static_cast<char>(data_[i]));
    }
    return std::nullopt;
  }
  bool Fits(std::uint64_t at, std::uint64_t length) const { return at <= size_ && size_ - at >= length; }
  std::size_t size() const { return size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// The bytes of the file that one kind of table element has used. Every
// element takes bytes of its own: an element that would use a byte already
// used by another of its kind is refused, so that no byte is read twice for
// that kind and the reader's work stays within the file's size.
class Claims {
 public:
  bool Claim(std::uint64_t at, std::uint64_t length) {
    auto next = ranges_.upper_bound(at);
    const bool after_one = next != ranges_.begin();
    if (after_one && std::prev(next)->second > at) return false;
    if (next != ranges_.end() && next->first < at + length) return false;
    // Adjacent claims are kept as one range, so that a list of elements
    // costs one entry.
    if (after_one && std::prev(next)->second == at) {
      auto previous = std::prev(next);
      previous->second = at + length;
      if (next != ranges_.end() && next->first == previous->second) {
        previous->second = next->second;
        ranges_.erase(next);
      }
      return true;
    }
    if (next != ranges_.end() && next->first == at + length) {
      const std::uint64_t end = next->second;
      ranges_.erase(next);
      ranges_.emplace(at, end);
      return true;
    }
    ranges_.emplace(at, at + length);
    return true;
  }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;  // start -> end
};

// Where the bytes of the loaded image's address rva lie in the file (see
// LocateRva). The sections are sorted by address and claim addresses of
// their own (the caller checks), so the one that holds an address is found
// by a binary search.
class Image {
 public:
  Image(const Bytes& bytes, const PeFile& file) : bytes_(bytes), file_(file) {}

  // The file offset of length bytes at rva, when they all lie there.
  std::optional<std::uint64_t> At(std::uint64_t rva, std::uint64_t length) const {
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    if (!LocateRva(file_, bytes_.size(), rva, at, end) || end - at < length) return std::nullopt;
    return at;
  }
  // The text at rva, whose bytes (with the terminator) claims takes.
  std::optional<std::string> TextAt(std::uint64_t rva, Claims& claims) const {
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    if (!LocateRva(file_, bytes_.size(), rva, at, end)) return std::nullopt;
    std::optional<std::string> text = bytes_.Text(at, end);
    if (!text || !claims.Claim(at, text->size() + 1)) return std::nullopt;
    return text;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  const Bytes& bytes_;
  const PeFile& file_;
};

struct Directory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// The address of an export's own code: 0 for a forwarder.
std::uint32_t CodeAddress(const std::vector<std::uint32_t>& functions, std::uint32_t index,
                          const std::vector<std::string>& forwards) {
  return forwards[index].empty() ? functions[index] : 0;
}

// The export table whole: its named exports in name order with their
// ordinals, then the ordinals exported without a name; a function whose
// address lies inside the table itself is forwarded, and that address holds
// the forwarder's text.
std::optional<std::vector<Export>> ReadExports(const Image& image, Directory table) {
  const Bytes& bytes = image.bytes();
  const auto at = image.At(table.rva, kExportDirectorySize);
  if (!at) return std::nullopt;
  const std::uint32_t base = *bytes.U32(*at + 16);
  const std::uint32_t function_count = *bytes.U32(*at + 20);
  const std::uint32_t name_count = *bytes.U32(*at + 24);
  std::vector<Export> exports;
  if (function_count == 0 && name_count == 0) return exports;
  if (function_count > kMostExports || name_count > kMostExports) return std::nullopt;
  const auto functions_at = image.At(*bytes.U32(*at + 28), static_cast<std::uint64_t>(function_count) * 4);
  if (!functions_at) return std::nullopt;
  Claims texts;
  std::vector<std::uint32_t> functions(function_count);
  std::vector<std::string> forwards(function_count);
  for (std::uint32_t i = 0; i < function_count; ++i) {
    const std::uint32_t address = *bytes.U32(*functions_at + 4ull * i);
    functions[i] = address;
    if (address >= table.rva && address - table.rva < table.size) {
      auto forward = image.TextAt(address, texts);
      if (!forward) return std::nullopt;
      forwards[i] = std::move(*forward);
    }
  }
  std::vector<bool> named(function_count, false);
  if (name_count > 0) {
    const auto names_at = image.At(*bytes.U32(*at + 32), static_cast<std::uint64_t>(name_count) * 4);
    const auto ordinals_at = image.At(*bytes.U32(*at + 36), static_cast<std::uint64_t>(name_count) * 2);
    if (!names_at || !ordinals_at) return std::nullopt;
    exports.reserve(name_count);
    for (std::uint32_t i = 0; i < name_count; ++i) {
      auto name = image.TextAt(*bytes.U32(*names_at + 4ull * i), texts);
      const std::uint16_t index = *bytes.U16(*ordinals_at + 2ull * i);
      if (!name || index >= function_count) return std::nullopt;
      exports.push_back({std::move(*name), base + index, forwards[index], CodeAddress(functions, index, forwards)});
      named[index] = true;
    }
  }
  for (std::uint32_t i = 0; i < function_count; ++i) {
    if (!named[i] && functions[i] != 0) {
      exports.push_back({std::string(), base + i, forwards[i], CodeAddress(functions, i, forwards)});
    }
  }
  return exports;
}

// The import table whole: every descriptor's library with the functions it
// imports from it, up to the descriptor that ends the list (no name or no
// address table, as the loader ends it), which must be in the file as well.
// The functions come from the lookup table, or from the address table where
// a linker left no lookup table.
std::optional<std::vector<Import>> ReadImports(const Image& image, std::uint32_t rva, bool plus) {
  const Bytes& bytes = image.bytes();
  const std::uint64_t entry = plus ? 8 : 4;
  const std::uint64_t by_ordinal = plus ? (1ull << 63) : (1ull << 31);
  Claims descriptors;
  Claims lists;
  Claims texts;
  std::vector<Import> imports;
  for (std::uint64_t d = rva;; d += kImportDescriptorSize) {
    const auto at = image.At(d, kImportDescriptorSize);
    if (!at || !descriptors.Claim(*at, kImportDescriptorSize)) return std::nullopt;
    const std::uint32_t lookup_rva = *bytes.U32(*at);
    const std::uint32_t name_rva = *bytes.U32(*at + 12);
    const std::uint32_t address_rva = *bytes.U32(*at + 16);
    if (name_rva == 0 || address_rva == 0) return imports;  // the descriptor that ends the list
    auto name = image.TextAt(name_rva, texts);
    if (!name) return std::nullopt;
    Import import{std::move(*name), {}};
    for (std::uint64_t t = lookup_rva != 0 ? lookup_rva : address_rva;; t += entry) {
      const auto thunk_at = image.At(t, entry);
      if (!thunk_at || !lists.Claim(*thunk_at, entry)) return std::nullopt;
      const std::uint64_t value = plus ? *bytes.U64(*thunk_at) : *bytes.U32(*thunk_at);
      if (value == 0) break;
      ImportedFunction function;
      if ((value & by_ordinal) != 0) {
        function.by_ordinal = true;
        function.ordinal = static_cast<std::uint16_t>(value & 0xFFFF);
      } else {
        const std::uint64_t hint_rva = value & 0x7FFFFFFF;
        const auto hint_at = image.At(hint_rva, 2);
        if (!hint_at || !texts.Claim(*hint_at, 2)) return std::nullopt;
        auto function_name = image.TextAt(hint_rva + 2, texts);
        if (!function_name) return std::nullopt;
        function.hint = *bytes.U16(*hint_at);
        function.name = std::move(*function_name);
      }
      import.functions.push_back(std::move(function));
    }
    imports.push_back(std::move(import));
  }
}

// ---- The version block ------------------------------------------------------

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One block of the version data: its length, its value's length and kind,
// its key, and where its value and its children begin. Offsets are the
// file's; the data starts 4-aligned, so alignment is reckoned from its start.
struct Block {
  std::uint64_t end = 0;
  std::uint16_t value_length = 0;
  std::uint16_t type = 0;  // 1: the value is text
  std::string key;
  std::uint64_t value_at = 0;
  std::uint64_t children_at = 0;
};

class VersionData {
 public:
  VersionData(const Bytes& bytes, std::uint64_t at, std::uint64_t size) : bytes_(bytes), start_(at), end_(at + size) {}

  // The block at at, within limit.
  std::optional<Block> BlockAt(std::uint64_t at, std::uint64_t limit) const {
    const auto length = bytes_.U16(at);
    if (!length || *length < 6 || at + *length > limit) return std::nullopt;
    Block block;
    block.end = at + *length;
    block.value_length = *bytes_.U16(at + 2);
    block.type = *bytes_.U16(at + 4);
    std::uint64_t p = at + 6;
    if (!Text(p, block.end, block.key)) return std::nullopt;
    block.value_at = Aligned(p);
    const std::uint64_t value_bytes = block.type == 1 ? 2ull * block.value_length : block.value_length;
    block.children_at = std::min(Aligned(block.value_at + value_bytes), block.end);
    return block;
  }
  // The blocks from at up to end, one after another, each aligned.
  template <typename Visit>
  bool Children(std::uint64_t at, std::uint64_t end, Visit&& visit) const {
    while (Aligned(at) + 6 <= end) {
      const auto block = BlockAt(Aligned(at), end);
      if (!block) return false;
      if (!visit(*block)) return false;
      at = block->end;
    }
    return true;
  }
  // A terminated UTF-16 text at p, before end, into out (UTF-8); p is left
  // past its terminator.
  bool Text(std::uint64_t& p, std::uint64_t end, std::string& out) const {
    out.clear();
    while (p + 2 <= end && out.size() <= kLongestName) {
      std::uint32_t c = *bytes_.U16(p);
      p += 2;
      if (c == 0) return true;
      if (c >= 0xD800 && c < 0xDC00 && p + 2 <= end) {
        const std::uint32_t low = *bytes_.U16(p);
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          p += 2;
        }
      }
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      AppendUtf8(out, c);
    }
    return false;
  }
  const Bytes& bytes() const { return bytes_; }
  std::uint64_t end() const { return end_; }

 private:
  std::uint64_t Aligned(std::uint64_t at) const { return start_ + ((at - start_ + 3) & ~3ull); }

  const Bytes& bytes_;
  std::uint64_t start_;
  std::uint64_t end_;
};

// The VS_VERSION_INFO block: its fixed numbers and its first string table.
std::optional<VersionBlock> ParseVersion(const Bytes& bytes, std::uint64_t at, std::uint64_t size) {
  const VersionData data(bytes, at, size);
  const auto top = data.BlockAt(at, data.end());
  if (!top || top->key != "VS_VERSION_INFO") return std::nullopt;
  VersionBlock version;
  version.table = Table::kRead;
  if (top->value_length >= kFixedInfoSize && bytes.Fits(top->value_at, kFixedInfoSize) &&
      *bytes.U32(top->value_at) == kFixedInfoSignature) {
    version.fixed = true;
    const std::uint64_t v = top->value_at;
    const std::uint32_t numbers[4] = {*bytes.U32(v + 8), *bytes.U32(v + 12), *bytes.U32(v + 16), *bytes.U32(v + 20)};
    for (int i = 0; i < 2; ++i) {
      version.file_version[2 * i] = static_cast<std::uint16_t>(numbers[i] >> 16);
      version.file_version[2 * i + 1] = static_cast<std::uint16_t>(numbers[i] & 0xFFFF);
      version.product_version[2 * i] = static_cast<std::uint16_t>(numbers[2 + i] >> 16);
      version.product_version[2 * i + 1] = static_cast<std::uint16_t>(numbers[2 + i] & 0xFFFF);
    }
  }
  bool table_read = false;
  const bool whole = data.Children(top->children_at, top->end, [&](const Block& info) {
    if (info.key != "StringFileInfo" || table_read) return true;
    return data.Children(info.children_at, info.end, [&](const Block& table) {
      if (table_read) return true;
      table_read = true;
      version.language = table.key;
      return data.Children(table.children_at, table.end, [&](const Block& text) {
        std::uint64_t p = text.value_at;
        std::string value;
        // A text's value runs to its terminator or to the block's end.
        if (!data.Text(p, text.end, value) && p + 2 <= text.end) return false;
        version.strings.emplace_back(text.key, std::move(value));
        return true;
      });
    });
  });
  if (!whole) return std::nullopt;
  return version;
}

// The version block through the resource directory: type RT_VERSION, its
// first name, its first language. Each level's entries are looked at once.
VersionBlock ReadVersion(const Image& image, std::uint32_t rva) {
  const Bytes& bytes = image.bytes();
  VersionBlock damaged;
  damaged.table = Table::kDamaged;
  // A directory's entries: (name or ID, offset) pairs, named ones first.
  auto entries = [&](std::uint32_t offset, std::uint64_t& at, std::uint32_t& named, std::uint32_t& ids) {
    const auto header = image.At(static_cast<std::uint64_t>(rva) + offset, 16);
    if (!header) return false;
    named = *bytes.U16(*header + 12);
    ids = *bytes.U16(*header + 14);
    const auto list = image.At(static_cast<std::uint64_t>(rva) + offset + 16, 8ull * (named + ids));
    if (!list) return false;
    at = *list;
    return true;
  };
  std::uint64_t at = 0;
  std::uint32_t named = 0;
  std::uint32_t ids = 0;
  if (!entries(0, at, named, ids)) return damaged;
  std::optional<std::uint32_t> next;
  for (std::uint32_t i = named; i < named + ids && !next; ++i) {
    if (*bytes.U32(at + 8ull * i) == kVersionResource) next = *bytes.U32(at + 8ull * i + 4);
  }
  if (!next) return VersionBlock{};
  // The name's level and the language's: each a directory, its first entry.
  for (int level = 0; level < 2; ++level) {
    if ((*next & 0x80000000u) == 0 || !entries(*next & 0x7FFFFFFFu, at, named, ids) || named + ids == 0) {
      return damaged;
    }
    next = *bytes.U32(at + 4);
  }
  if ((*next & 0x80000000u) != 0) return damaged;
  const auto data_entry = image.At(static_cast<std::uint64_t>(rva) + *next, 16);
  if (!data_entry) return damaged;
  const std::uint32_t data_size = *bytes.U32(*data_entry + 4);
  const auto data_at = image.At(*bytes.U32(*data_entry), data_size);
  if (!data_at) return damaged;
  auto version = ParseVersion(bytes, *data_at, data_size);
  return version ? *version : damaged;
}

}  // namespace

PeFile ReadPeFile(const unsigned char* data, std::size_t size) {
  PeFile file;
  const Bytes bytes(data, size);
  if (size < 2 || data[0] != 'M' || data[1] != 'Z') return file;
  const auto pe_at = bytes.U32(kNewHeaderOffsetAt);
  if (!pe_at || !bytes.Fits(*pe_at, 4 + kFileHeaderSize + 2)) return file;
  const std::uint64_t at = *pe_at;
  if (data[at] != 'P' || data[at + 1] != 'E' || data[at + 2] != 0 || data[at + 3] != 0) return file;

  const std::uint64_t file_header = at + 4;
  const std::uint16_t section_count = *bytes.U16(file_header + 2);
  const std::uint16_t optional_size = *bytes.U16(file_header + 16);
  const std::uint64_t optional = file_header + kFileHeaderSize;
  const std::uint16_t magic = *bytes.U16(optional);
  file.machine = *bytes.U16(file_header);
  file.characteristics = *bytes.U16(file_header + 18);
  file.dll = (file.characteristics & kFileDll) != 0;

  // Where the data directories are, by the optional header's kind.
  std::uint64_t directory_count_at = 0;
  if (magic == kMagicPe32) {
    file.layout = Layout::kPe32;
    directory_count_at = optional + kDirectoryCountAtPe32;
  } else if (magic == kMagicPe32Plus) {
    file.layout = Layout::kPe32Plus;
    directory_count_at = optional + kDirectoryCountAtPe32Plus;
  } else {
    file.layout = Layout::kOtherMagic;
    return file;
  }
  const std::uint64_t directories_at = directory_count_at + 4;
  const std::uint64_t sections_at = optional + optional_size;
  if (directories_at > sections_at || !bytes.Fits(directory_count_at, 4) ||
      !bytes.Fits(sections_at, static_cast<std::uint64_t>(section_count) * kSectionHeaderSize)) {
    file.layout = Layout::kNotPe;
    return file;
  }
  const std::uint32_t directory_count = std::min<std::uint32_t>(
      *bytes.U32(directory_count_at), static_cast<std::uint32_t>((sections_at - directories_at) / 8));

  std::vector<Section>& sections = file.sections;
  sections.reserve(section_count);
  for (std::uint16_t i = 0; i < section_count; ++i) {
    const std::uint64_t s = sections_at + static_cast<std::uint64_t>(i) * kSectionHeaderSize;
    const std::uint32_t virtual_size = *bytes.U32(s + 8);
    const std::uint32_t raw_size = *bytes.U32(s + 16);
    const std::uint32_t raw_offset = *bytes.U32(s + 20);
    if (raw_size > 0 && !bytes.Fits(raw_offset, raw_size)) file.cut = true;
    // A section without a virtual size takes the size of its bytes in the file.
    const std::uint64_t extent = virtual_size != 0 ? virtual_size : raw_size;
    if (extent == 0) continue;
    sections.push_back(
        {*bytes.U32(s + 12), extent, std::min<std::uint64_t>(raw_size, extent), raw_offset, *bytes.U32(s + 36)});
  }
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Section& a, const Section& b) { return a.address < b.address; });
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const Section& before = sections[i - 1];
    if (sections[i].address - static_cast<std::uint64_t>(before.address) < before.extent) file.sections_overlap = true;
  }
  const Image image(bytes, file);

  auto directory = [&](std::uint32_t index) -> Directory {
    if (index >= directory_count) return Directory{};
    return Directory{*bytes.U32(directories_at + 8ull * index), *bytes.U32(directories_at + 8ull * index + 4)};
  };
  if (const Directory exports = directory(kExportDirectory); exports.rva != 0) {
    auto read = file.sections_overlap ? std::nullopt : ReadExports(image, exports);
    file.export_table = read ? Table::kRead : Table::kDamaged;
    if (read) file.exports = std::move(*read);
  }
  if (const std::uint32_t rva = directory(kImportDirectory).rva) {
    auto read = file.sections_overlap ? std::nullopt : ReadImports(image, rva, file.layout == Layout::kPe32Plus);
    file.import_table = read ? Table::kRead : Table::kDamaged;
    if (read) file.imports = std::move(*read);
  }
  if (const std::uint32_t rva = directory(kResourceDirectory).rva) {
    if (file.sections_overlap) {
      file.version.table = Table::kDamaged;
    } else {
      file.version = ReadVersion(image, rva);
    }
  }
  return file;
}

bool LocateRva(const PeFile& file, std::size_t size, std::uint64_t rva, std::uint64_t& at, std::uint64_t& end,
               const Section** section) {
  if (file.sections_overlap) return false;
  const std::vector<Section>& sections = file.sections;
  auto after = std::upper_bound(sections.begin(), sections.end(), rva,
                                [](std::uint64_t address, const Section& s) { return address < s.address; });
  if (after == sections.begin()) return false;
  const Section& s = *std::prev(after);
  if (rva - s.address >= s.mapped) return false;
  at = s.raw_offset + (rva - s.address);
  end = std::min<std::uint64_t>(s.raw_offset + s.mapped, size);
  if (at >= end) return false;
  if (section != nullptr) *section = &s;
  return true;
}

bool Exports(const PeFile& file, const std::string& name) { return FindExport(file, name) != nullptr; }

const Export* FindExport(const PeFile& file, const std::string& name) {
  for (const Export& e : file.exports) {
    if (!e.name.empty() && e.name == name) return &e;
  }
  return nullptr;
}

const Export* FindExport(const PeFile& file, std::uint32_t ordinal) {
  for (const Export& e : file.exports) {
    if (e.ordinal == ordinal) return &e;
  }
  return nullptr;
}

std::string DecoratedExport(const PeFile& file, const std::string& name) {
  for (const Export& e : file.exports) {
    const std::size_t start = !e.name.empty() && e.name[0] == '_' ? 1 : 0;
    if (e.name.compare(start, name.size(), name) != 0 || e.name.size() <= start + name.size() + 1) continue;
    const std::size_t at = start + name.size();
    if (e.name[at] != '@') continue;
    if (std::all_of(e.name.begin() + at + 1, e.name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return e.name;
    }
  }
  return std::string();
}

bool SplitForward(const std::string& forward, Forward& out) {
  const std::size_t dot = forward.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == forward.size()) return false;
  out = Forward{forward.substr(0, dot), forward.substr(dot + 1), 0, false};
  if (out.name[0] != '#') return true;
  if (out.name.size() < 2 || out.name.size() > 6) return false;
  std::uint32_t ordinal = 0;
  for (std::size_t i = 1; i < out.name.size(); ++i) {
    if (out.name[i] < '0' || out.name[i] > '9') return false;
    ordinal = ordinal * 10 + static_cast<std::uint32_t>(out.name[i] - '0');
  }
  if (ordinal > 0xFFFF) return false;
  out.name.clear();
  out.ordinal = ordinal;
  out.by_ordinal = true;
  return true;
}

}  // namespace velctl::pe
