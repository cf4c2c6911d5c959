#include "pe_file.h"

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
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::size_t kLongestName = 1024;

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
  // A terminated 8-bit text that lies wholly inside the file.
  std::optional<std::string> Text(std::uint64_t at) const {
    if (at >= size_) return std::nullopt;
    std::string text;
    for (std::uint64_t i = at; i < size_ && text.size() <= kLongestName; ++i) {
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

// The file offset of an address of the loaded image, when a section holds
// it in the file (the zero-filled rest of a section is not in the file).
std::optional<std::uint64_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva) {
  for (const Section& s : sections) {
    if (rva >= s.address && rva - s.address < s.raw_size) {
      return static_cast<std::uint64_t>(s.raw_offset) + (rva - s.address);
    }
  }
  return std::nullopt;
}

std::optional<std::string> TextAt(const Bytes& bytes, const std::vector<Section>& sections, std::uint32_t rva) {
  const auto at = FileOffset(sections, rva);
  return at ? bytes.Text(*at) : std::nullopt;
}

bool ReadExports(const Bytes& bytes, const std::vector<Section>& sections, std::uint32_t rva, PeFile& file) {
  const auto at = FileOffset(sections, rva);
  if (!at || !bytes.Fits(*at, kExportDirectorySize)) return false;
  const auto count = bytes.U32(*at + 24);
  const auto names_rva = bytes.U32(*at + 32);
  if (!count || !names_rva) return false;
  if (*count == 0) return true;
  const auto names_at = FileOffset(sections, *names_rva);
  if (!names_at || !bytes.Fits(*names_at, static_cast<std::uint64_t>(*count) * 4)) return false;
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto name = TextAt(bytes, sections, *bytes.U32(*names_at + 4ull * i));
    if (!name) return false;  // a table read in part would be a wrong answer
    names.push_back(*name);
  }
  file.exports = std::move(names);
  return true;
}

void ReadImports(const Bytes& bytes, const std::vector<Section>& sections, std::uint32_t rva, PeFile& file) {
  const auto at = FileOffset(sections, rva);
  if (!at) return;
  for (std::uint64_t d = *at; bytes.Fits(d, kImportDescriptorSize); d += kImportDescriptorSize) {
    const std::uint32_t name_rva = *bytes.U32(d + 12);
    if (name_rva == 0) return;  // the descriptor that ends the list
    if (const auto name = TextAt(bytes, sections, name_rva)) file.imports.push_back(*name);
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
  const std::uint16_t machine = *bytes.U16(file_header);
  const std::uint16_t section_count = *bytes.U16(file_header + 2);
  const std::uint16_t optional_size = *bytes.U16(file_header + 16);
  const std::uint16_t characteristics = *bytes.U16(file_header + 18);
  const std::uint64_t optional = file_header + kFileHeaderSize;
  const std::uint16_t magic = *bytes.U16(optional);

  // Where the data directories are, by the optional header's kind.
  std::uint64_t directory_count_at = 0;
  if (magic == kMagicPe32) {
    file.layout = Layout::kPe32;
    directory_count_at = optional + 92;
  } else if (magic == kMagicPe32Plus) {
    file.layout = Layout::kPe32Plus;
    directory_count_at = optional + 108;
  } else {
    file.layout = Layout::kOtherMagic;
  }
  file.machine = machine;
  file.dll = (characteristics & kFileDll) != 0;
  if (directory_count_at == 0) return file;
  const std::uint64_t directories_at = directory_count_at + 4;
  if (directories_at > optional + optional_size || !bytes.Fits(directory_count_at, 4)) {
    file.layout = Layout::kNotPe;
    return file;
  }
  const std::uint32_t directory_count = std::min<std::uint32_t>(
      *bytes.U32(directory_count_at), static_cast<std::uint32_t>((optional + optional_size - directories_at) / 8));

  std::vector<Section> sections;
  const std::uint64_t sections_at = optional + optional_size;
  if (!bytes.Fits(sections_at, static_cast<std::uint64_t>(section_count) * kSectionHeaderSize)) {
    file.layout = Layout::kNotPe;
    return file;
  }
  for (std::uint16_t i = 0; i < section_count; ++i) {
    const std::uint64_t s = sections_at + static_cast<std::uint64_t>(i) * kSectionHeaderSize;
    sections.push_back({*bytes.U32(s + 12), *bytes.U32(s + 16), *bytes.U32(s + 20)});
  }

  auto directory = [&](std::uint32_t index) -> std::uint32_t {
    if (index >= directory_count || !bytes.Fits(directories_at + 8ull * index, 8)) return 0;
    return *bytes.U32(directories_at + 8ull * index);
  };
  if (const std::uint32_t exports = directory(0)) file.exports_readable = ReadExports(bytes, sections, exports, file);
  if (const std::uint32_t imports = directory(1)) ReadImports(bytes, sections, imports, file);
  return file;
}

bool Exports(const PeFile& file, const std::string& name) {
  return std::find(file.exports.begin(), file.exports.end(), name) != file.exports.end();
}

}  // namespace velctl::pe
