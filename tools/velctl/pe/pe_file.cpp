#include "pe/pe_file.h"

#include <algorithm>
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
// Where the optional header keeps the count of its data directories.
constexpr std::size_t kDirectoryCountAtPe32 = 92;
constexpr std::size_t kDirectoryCountAtPe32Plus = 108;
constexpr std::uint32_t kExportDirectory = 0;
constexpr std::uint32_t kImportDirectory = 1;

class Bytes {
 public:
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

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

struct Section {
  std::uint32_t address;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
};

// Where the bytes of the loaded image's address rva lie in the file: in the
// section that holds rva among its bytes in the file (the zero-filled rest
// of a section is not in the file), and only as far as both the section's
// bytes and the file go.
class Image {
 public:
  Image(const Bytes& bytes, std::vector<Section> sections) : bytes_(bytes), sections_(std::move(sections)) {}

  // The file offset of length bytes at rva, when they all lie there.
  std::optional<std::uint64_t> At(std::uint32_t rva, std::uint64_t length) const {
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    if (!Locate(rva, at, end) || end - at < length) return std::nullopt;
    return at;
  }
  std::optional<std::string> TextAt(std::uint32_t rva) const {
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    return Locate(rva, at, end) ? bytes_.Text(at, end) : std::nullopt;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  bool Locate(std::uint32_t rva, std::uint64_t& at, std::uint64_t& end) const {
    for (const Section& s : sections_) {
      if (rva >= s.address && rva - s.address < s.raw_size) {
        at = static_cast<std::uint64_t>(s.raw_offset) + (rva - s.address);
        end = std::min<std::uint64_t>(static_cast<std::uint64_t>(s.raw_offset) + s.raw_size, bytes_.size());
        return at < end;
      }
    }
    return false;
  }

  const Bytes& bytes_;
  std::vector<Section> sections_;
};

// The export table whole: its named exports in name order with their
// ordinals, then the ordinals exported without a name.
std::optional<std::vector<Export>> ReadExports(const Image& image, std::uint32_t rva) {
  const Bytes& bytes = image.bytes();
  const auto at = image.At(rva, kExportDirectorySize);
  if (!at) return std::nullopt;
  const std::uint32_t base = *bytes.U32(*at + 16);
  const std::uint32_t function_count = *bytes.U32(*at + 20);
  const std::uint32_t name_count = *bytes.U32(*at + 24);
  std::vector<Export> exports;
  if (function_count == 0 && name_count == 0) return exports;
  const auto functions_at = image.At(*bytes.U32(*at + 28), static_cast<std::uint64_t>(function_count) * 4);
  if (!functions_at) return std::nullopt;
  std::vector<bool> named(function_count, false);
  if (name_count > 0) {
    const auto names_at = image.At(*bytes.U32(*at + 32), static_cast<std::uint64_t>(name_count) * 4);
    const auto ordinals_at = image.At(*bytes.U32(*at + 36), static_cast<std::uint64_t>(name_count) * 2);
    if (!names_at || !ordinals_at) return std::nullopt;
    for (std::uint32_t i = 0; i < name_count; ++i) {
      const auto name = image.TextAt(*bytes.U32(*names_at + 4ull * i));
      const std::uint16_t index = *bytes.U16(*ordinals_at + 2ull * i);
      if (!name || index >= function_count) return std::nullopt;
      exports.push_back({*name, base + index});
      named[index] = true;
    }
  }
  for (std::uint32_t i = 0; i < function_count; ++i) {
    if (!named[i] && *bytes.U32(*functions_at + 4ull * i) != 0) exports.push_back({std::string(), base + i});
  }
  return exports;
}

// The import table whole: every descriptor's library name, up to the
// descriptor that ends the list, which must be in the file as well.
std::optional<std::vector<std::string>> ReadImports(const Image& image, std::uint32_t rva) {
  std::vector<std::string> names;
  for (std::uint64_t d = rva;; d += kImportDescriptorSize) {
    if (d > 0xFFFFFFFFull) return std::nullopt;
    const auto at = image.At(static_cast<std::uint32_t>(d), kImportDescriptorSize);
    if (!at) return std::nullopt;
    const std::uint32_t name_rva = *image.bytes().U32(*at + 12);
    if (name_rva == 0) return names;  // the descriptor that ends the list
    const auto name = image.TextAt(name_rva);
    if (!name) return std::nullopt;
    names.push_back(*name);
  }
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

  std::vector<Section> sections;
  for (std::uint16_t i = 0; i < section_count; ++i) {
    const std::uint64_t s = sections_at + static_cast<std::uint64_t>(i) * kSectionHeaderSize;
    const Section section{*bytes.U32(s + 12), *bytes.U32(s + 16), *bytes.U32(s + 20)};
    if (section.raw_size > 0 && !bytes.Fits(section.raw_offset, section.raw_size)) file.cut = true;
    sections.push_back(section);
  }
  const Image image(bytes, std::move(sections));

  auto directory = [&](std::uint32_t index) -> std::uint32_t {
    return index < directory_count ? *bytes.U32(directories_at + 8ull * index) : 0;
  };
  if (const std::uint32_t rva = directory(kExportDirectory)) {
    auto exports = ReadExports(image, rva);
    file.export_table = exports ? Table::kRead : Table::kDamaged;
    if (exports) file.exports = std::move(*exports);
  }
  if (const std::uint32_t rva = directory(kImportDirectory)) {
    auto imports = ReadImports(image, rva);
    file.import_table = imports ? Table::kRead : Table::kDamaged;
    if (imports) file.imports = std::move(*imports);
  }
  return file;
}

bool Exports(const PeFile& file, const std::string& name) {
  return std::any_of(file.exports.begin(), file.exports.end(), [&](const Export& e) { return e.name == name; });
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

}  // namespace velctl::pe
