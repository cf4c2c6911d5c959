#include "doctor/velservice.h"

#include "doctor/wording.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

constexpr char kCheck[] = "library";
constexpr wchar_t kAlone[] =
    L" The checks below read the registry and the files themselves, as the library would; the firmware bridge is "
    L"not asked.";

// The load's error in words, for when the file shows nothing wrong.
std::wstring LoadError(const LibraryLoadFacts& facts) {
  // With load error 126 and no system text this gives "error 126"; with a text, a colon and that
  // text follow.
  std::wstring text = L"error " + Number(facts.load_error);
  if (!facts.load_error_text.empty()) text += L": " + facts.load_error_text;
  return text;
}

}  // namespace

// Both halves are needed: lacking is also empty when nothing was loaded, so alone it would pass a
// failed load.
bool LibraryUsable(const LibraryLoadFacts& facts) { return facts.loaded && facts.lacking.empty(); }

Findings CheckLibrary(const LibraryLoadFacts& facts) {
  const std::wstring& path = facts.file.path;
  const std::wstring name = FileName(path);
  if (LibraryUsable(facts)) {
    return {Make(kCheck, Verdict::kOk, path, name + L" (" + path + L") is loaded: the checks read through its exports.")};
  }
  if (facts.loaded) {
    std::wstring names;
    for (const std::string& lacking : facts.lacking) names += (names.empty() ? L"" : L", ") + Widen(lacking.c_str());
    return {Make(kCheck, Verdict::kProblem, path,
                 path + L" is loaded but does not export " + names +
                     L": it is not this product's library, or another version of it." + kAlone,
                 L"reinstall the product, or copy the product's own " + name + L" to " + path)};
  }
  const FileVerdict verdict = JudgeLibraryFile(facts.file, Role::kProductLibrary);
  const std::wstring start = path + L" cannot be loaded";
  std::wstring text;
  // Only a fault seen in the file keeps this mend; the missing file and the file without a visible
  // fault replace it.
  std::wstring mend = verdict.mend;
  if (verdict.fault == FileFault::kMissing) {
    text = start + L": it is missing (" + LoadError(facts) + L").";
    mend = L"reinstall the product, or copy the product's 32-bit " + name + L" to " + path +
           L" (velctl loads it from its own folder)";
  } else if (!verdict.usable()) {
    text = start + L": it " + verdict.what + L" (" + LoadError(facts) + L").";
  } else {
    // Nothing to see in the file: the system's answer is all there is.
    text = start + L" (" + LoadError(facts) + L"), although the file is a 32-bit library: its start-up failed, "
           L"or a library it needs could not be loaded.";
    mend = L"reinstall the product; if that does not help, see what the start-up reports (WINEDEBUG=+loaddll "
           L"under Wine, or a debugger on Windows)";
  }
  return {Make(kCheck, Verdict::kProblem, path, text + kAlone, mend)};
}

}  // namespace velctl::doctor
