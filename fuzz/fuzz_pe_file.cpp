// The library-file reader: whatever the bytes, it reads within them (the
// sanitizers catch a read past their end), a table is either read or
// reported damaged with an empty list, a file with no PE image has no table,
// what it lists never takes more bytes than the file has (each element of a
// table has bytes of its own), and a cut copy of the bytes gives each table
// whole, as the full bytes do, or reports it damaged: never a part of it,
// never an empty one instead. The seeds hold the shapes that made a reader
// count bytes more than once (tests/support/crafted_pe.h writes them:
// fuzz/write_pe_seeds.cpp).
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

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
