// velctl doctor's judgements: plain functions over the facts that
// commands/doctor.cpp gathers from the installation (registry values read through
// the library's exports, keys enumerated, files looked at, one firmware
// query). Each family of checks has its own header in this folder and turns
// its facts into findings in plain words, with how to mend what is wrong.
// Where the library decides something (which library a press loads, whether
// a name stays inside the install folder, which default quick menu a brand
// gets), the checks ask the library's own decision code; they make no
// Windows call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velctl::doctor {


enum class Verdict {
  kOk,       // as it should be
  kNote,     // worth knowing; nothing to mend
  kProblem,  // something of this product does not work; the finding says how to mend it
  // A part that another package of the machine provides (the machine
  // maker's firmware bridge, the factory's records) is missing or does not
  // work: no fault of this product. The finding names what provides the
  // part and how to get it; it makes no problem of the run.
  kExternal,
};

struct Finding {
  std::string check;  // which check, for scripts: "install-folder", "actions", "error-log" ...
  Verdict verdict = Verdict::kOk;
  std::wstring subject;  // what the finding is about: "action 8527 (Global)", "RIMOPS.DLL" ... (may be empty)
  std::wstring text;     // what was found
  std::wstring mend;     // how to mend it; empty unless a problem or an external part
  std::wstring provider; // kExternal: what provides the part ("the machine maker's firmware bridge package")
};

using Findings = std::vector<Finding>;

std::size_t CountProblems(const Findings& findings);
std::size_t CountExternal(const Findings& findings);

const wchar_t* VerdictWord(Verdict verdict);  // "ok", "note", "problem", "external"
std::wstring RegistryTypeName(std::uint32_t type);

}  // namespace velctl::doctor
