/*
 * Parses a 32-bit PE file from its raw bytes, so the file is never loaded or run. The bytes are
 * read once, the headers are checked, and the section table then turns the addresses in the
 * directories into file offsets for the import and export walks. Reads go through a bounds-checked
 * reader: damaged headers give nullopt, while a damaged directory only shortens its list.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstring>

#include "vel_test.h"

namespace vel::test {

namespace {

struct Reader {
  const std::string& bytes;

  template <typename T>
  bool At(size_t offset, T& out) const {
    // Subtracting after the first test keeps a huge offset from wrapping: with 100 bytes, a DWORD
    // at 98 has 2 left and is refused.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
  }
  std::string CString(size_t offset) const {
    std::string s;
    while (offset < bytes.size() && bytes[offset] != '\0') s.push_back(bytes[offset++]);
    return s;
  }
};

} // namespace

std::optional<PeImage> ReadPeImage(const std::wstring& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  Reader r{*bytes};
  IMAGE_DOS_HEADER dos;
  if (!r.At(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
  IMAGE_NT_HEADERS32 nt;
  if (!r.At(dos.e_lfanew, nt) || nt.Signature != IMAGE_NT_SIGNATURE) return std::nullopt;

  PeImage image;
  image.machine = nt.FileHeader.Machine;
  image.optional_magic = nt.OptionalHeader.Magic;
  image.characteristics = nt.FileHeader.Characteristics;
  // Past the magic, other formats lay out the optional header differently, so only the three
  // header fields are filled and both lists stay empty.
  if (image.optional_magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return image;

  const size_t sections_at = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                             nt.FileHeader.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!r.At(sections_at + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) return std::nullopt;
  }
  // A section at address 0x2000 with raw data at 0x800 maps 0x2010 to offset 0x810.
  auto file_offset = [&](DWORD rva) -> std::optional<size_t> {
    for (const auto& s : sections) {
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
        return static_cast<size_t>(rva - s.VirtualAddress + s.PointerToRawData);
      }
    }
    return std::nullopt;
  };

  const auto& imports_dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports_dir.VirtualAddress != 0) {
    if (auto at = file_offset(imports_dir.VirtualAddress)) {
      for (size_t offset = *at;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR d;
        if (!r.At(offset, d) || d.Name == 0) break;
        if (auto name_at = file_offset(d.Name)) image.imports.push_back(r.CString(*name_at));
      }
    }
  }

  const auto& exports_dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (exports_dir.VirtualAddress != 0) {
    IMAGE_EXPORT_DIRECTORY e;
    auto at = file_offset(exports_dir.VirtualAddress);
    if (at && r.At(*at, e)) {
      std::vector<bool> named(e.NumberOfFunctions, false);
      auto names_at = file_offset(e.AddressOfNames);
      auto ordinals_at = file_offset(e.AddressOfNameOrdinals);
      for (DWORD i = 0; names_at && ordinals_at && i < e.NumberOfNames; ++i) {
        DWORD name_rva = 0;
        WORD index = 0;
        if (!r.At(*names_at + 4 * i, name_rva) || !r.At(*ordinals_at + 2 * i, index)) break;
        auto name_at = file_offset(name_rva);
        if (!name_at) continue;
        // The name's index counts from zero and the ordinal from Base: Base 5 and index 2 give
        // ordinal 7.
        image.exports.push_back({r.CString(*name_at), e.Base + index});
        if (index < named.size()) named[index] = true;
      }
      auto functions_at = file_offset(e.AddressOfFunctions);
      for (DWORD i = 0; functions_at && i < e.NumberOfFunctions; ++i) {
        DWORD rva = 0;
        // A zero address is a gap in the ordinals, and named slots are already listed.
        if (!r.At(*functions_at + 4 * i, rva) || rva == 0 || named[i]) continue;
        image.exports.push_back({std::string(), e.Base + i});
      }
    }
  }
  return image;
}

} // namespace vel::test
