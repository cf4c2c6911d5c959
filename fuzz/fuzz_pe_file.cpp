// The library-file reader and the decoder of entry points' code: whatever
// the bytes, they read within them (the
// sanitizers catch a read past their end), a table is either read or
// reported damaged with an empty list, a file with no PE image has no table,
// what it lists never takes more bytes than the file has (each element of a
// table has bytes of its own), and a cut copy of the bytes gives each table
// whole, as the full bytes do, or reports it damaged: never a part of it,
// never an empty one instead. The seeds hold the shapes that made a reader
// count bytes more than once (tests/support/crafted_pe.h writes them:
// fuzz/write_pe_seeds.cpp). The scan of an export's code to its first
// return stops within its bounds whatever the code, and what it claims is
// a return instruction inside the file.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

#include "pe/entry_code.h"
#include "pe/pe_file.h"

namespace {

using velctl::pe::Layout;
using velctl::pe::PeFile;
using velctl::pe::Table;

void CheckAlone(const PeFile& file, size_t size) {
  if (file.export_table != Table::kRead && !file.exports.empty()) std::abort();
  if (file.import_table != Table::kRead && !file.imports.empty()) std::abort();
  if (file.version.table != Table::kRead && !file.version.strings.empty()) std::abort();
  if (file.layout == Layout::kNotPe || file.layout == Layout::kOtherMagic) {
    if (file.export_table != Table::kNone || file.import_table != Table::kNone ||
        file.version.table != Table::kNone || file.cut || file.sections_overlap) {
      std::abort();
    }
  }
  if (file.sections_overlap && (file.export_table == Table::kRead || file.import_table == Table::kRead)) std::abort();
  // Every export takes 4 bytes of the file, every import 20 and every
  // imported function 4; each name its bytes and a terminator.
  if (file.exports.size() > size / 4 || file.imports.size() > size / 20) std::abort();
  size_t functions = 0;
  size_t names = 0;
  for (const velctl::pe::Import& import : file.imports) {
    functions += import.functions.size();
    names += import.library.size() + 1;
    for (const velctl::pe::ImportedFunction& f : import.functions) names += f.by_ordinal ? 0 : f.name.size() + 3;
  }
  if (functions > size / 4 || names > size) std::abort();
  // A forwarder is read once for its function, whatever names it has.
  size_t export_texts = 0;
  std::set<std::uint32_t> forwarded;
  for (const velctl::pe::Export& e : file.exports) {
    export_texts += e.name.size();
    if (!e.forward.empty() && forwarded.insert(e.ordinal).second) export_texts += e.forward.size();
  }
  if (export_texts > size) std::abort();
  if (file.dll != ((file.characteristics & velctl::pe::kFileDll) != 0)) std::abort();
}

bool SameExports(const PeFile& a, const PeFile& b) {
  if (a.exports.size() != b.exports.size()) return false;
  for (size_t i = 0; i < a.exports.size(); ++i) {
    if (a.exports[i].name != b.exports[i].name || a.exports[i].ordinal != b.exports[i].ordinal) return false;
  }
  return true;
}

// A cut copy agrees with the whole file wherever it can be read at all.
void CheckCut(const PeFile& whole, const PeFile& cut) {
  if (cut.layout != whole.layout || whole.layout == Layout::kNotPe) return;
  if (whole.cut && !cut.cut) std::abort();
  if (cut.export_table != Table::kDamaged && (cut.export_table != whole.export_table || !SameExports(cut, whole))) {
    std::abort();
  }
  if (cut.import_table != Table::kDamaged && (cut.import_table != whole.import_table || cut.imports != whole.imports)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes on the heap, so that a read past them is caught.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const PeFile whole = velctl::pe::ReadPeFile(bytes.get(), size);
  CheckAlone(whole, size);
  velctl::pe::Exports(whole, "crvDoAction");
  velctl::pe::DecoratedExport(whole, "crvDoAction");
  for (const velctl::pe::Export& e : whole.exports) {
    velctl::pe::Forward forward;
    if (!e.forward.empty()) velctl::pe::SplitForward(e.forward, forward);
  }
  // The first exports' code, and code from every offset of the bytes' start.
  size_t scanned = 0;
  for (const velctl::pe::Export& e : whole.exports) {
    if (e.rva == 0 || ++scanned > 8) continue;
    const velctl::pe::EntryReturn found = velctl::pe::FindEntryReturn(bytes.get(), size, whole, e.rva);
    if (!found.found) continue;
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    if (!velctl::pe::LocateRva(whole, size, found.rva, at, end)) std::abort();
    const unsigned char op = bytes[at];
    if (op != 0xC3 && op != 0xC2 && op != 0xF2 && op != 0xF3 && op != 0xF0 && op != 0x2E && op != 0x36 &&
        op != 0x3E && op != 0x26 && op != 0x64 && op != 0x65) {
      std::abort();  // a return, or a prefix before one
    }
  }
  for (size_t at = 0; at < size && at < 64; ++at) {
    const velctl::pe::Instruction i = velctl::pe::DecodeInstruction(bytes.get() + at, size - at);
    if (i.known && (i.length == 0 || i.length > 15 || i.length > size - at)) std::abort();
  }
  // Cut copies: at a place the last two bytes choose, at half and one byte short.
  std::uint16_t choice = 0;
  if (size >= 2) std::memcpy(&choice, data + size - 2, 2);
  for (size_t cut_size : {size == 0 ? size_t{0} : choice % size, size / 2, size == 0 ? size_t{0} : size - 1}) {
    std::unique_ptr<unsigned char[]> cut_bytes(new unsigned char[cut_size == 0 ? 1 : cut_size]);
    if (cut_size > 0) std::memcpy(cut_bytes.get(), data, cut_size);
    const PeFile cut = velctl::pe::ReadPeFile(cut_bytes.get(), cut_size);
    CheckAlone(cut, cut_size);
    CheckCut(whole, cut);
  }
  return 0;
}
