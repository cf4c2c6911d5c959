/*
 * Turns the facts gathered about the error log into findings, by wording and choosing alone:
 * nothing here touches the registry or the disk. CheckLog runs two passes over one LogFacts, first
 * the registry switch with what it makes of the folder and file, then the folder's owner and
 * access list, and joins their findings in that order. The passes divide the work: when
 * FolderRefused says the library will not write, the switch pass stays silent and leaves the
 * explanation to the folder pass. The folder pass runs with the log off too, and only its wording
 * of the effect changes then.
 */
#include "doctor/error_log.h"

#include <vector>

#include "doctor/wording.h"
#include "frame/log_format.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

namespace vlog = vel::log;

// The values of REG_DWORD and, on the next line, of INHERITED_ACE from the Windows headers,
// written out because this file includes none of them.
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint8_t kInheritedEntry = 0x10;  // INHERITED_ACE

// In the usual S-1-... form the longest identifier is 184 characters: 4 for "S-1-", 15 for the
// authority and 15 sub-authorities of 11 with their hyphens, so 192 holds it with its terminator.
// The array is not initialised, so FormatSid has to end the text in every case. Callers take an
// empty result as an identifier that cannot be read.
std::wstring SidText(const vlog::Sid& sid) {
  wchar_t text[192];
  vlog::FormatSid(sid, text, 192);
  return text;
}

// "Everyone (S-1-1-0)", "HOST\\user (S-1-5-21-...)", or the identifier alone.
std::wstring Principal(const vlog::Sid& sid, const std::wstring& account) {
  const std::wstring text = SidText(sid);
  if (text.empty()) return L"a principal whose identifier cannot be read";
  // A well-known name goes before the account name the system gave. With neither, the identifier
  // stands alone, so an account that no longer resolves can still be told from others.
  const char* known = vlog::WellKnownName(sid);
  const std::wstring name = known != nullptr ? Widen(known) : account;
  return name.empty() ? text : name + L" (" + text + L")";
}

// "DELETE, WRITE_DAC and FILE_DELETE_CHILD".
std::wstring RightsText(std::uint32_t rights) {
  // The names come in the table's order, not by the value of the bits, and a bit the table lacks
  // is dropped without a word. That is why the entry's finding prints the raw mask beside this
  // text.
  std::vector<std::wstring> names;
  for (const vlog::RightName& right : vlog::kFolderControlRightNames) {
    if ((rights & right.right) != 0) names.push_back(Widen(right.name));
  }
  return Listed(names);
}

// Whether the library refuses to write into the folder, for programs of
// every account but (in the note's case) velctl's own.
bool FolderRefused(const LogFacts& facts) {
  // A folder that does not exist is not refused: CheckLogSwitch then goes on to report the missing
  // log file.
  if (!facts.folder_exists) return false;
  const LogFolderTrust& t = facts.trust;
  if (t.link || t.file_link) return true;
  // An owner or access list that was not read counts as not refused, since the verdicts say
  // nothing then. Suppose velctl's own account owns the folder: verdict is untrusted and
  // own_verdict trusted. If that account is an administrator's the answer is false, as its
  // programs do write there; if it is not, own_verdict counts for nothing and the answer is true.
  return t.read && !t.verdict.trusted() && !(t.own_verdict.trusted() && t.own_account_administrator);
}

// The folder as the library judges it before it writes: a link, another
// account's, or one that another account may change is refused.
Findings CheckLogFolder(const LogFacts& facts, bool logging_on) {
  constexpr char kCheck[] = "error-log";
  if (!facts.folder_exists) return {};
  const LogFolderTrust& t = facts.trust;
  const std::wstring quoted = L"\"" + facts.folder + L"\"";
  // Both wordings start with "so" and have no full stop, because they are set into the middle or
  // at the end of the sentences below.
  const std::wstring effect = logging_on ? L"so every program that loads the library logs nothing"
                                         : L"so switching the log on would log nothing";
  const std::wstring remake =
      L"as an administrator, delete it, and let it be made afresh with the product's access list (by a repair of "
      L"the product's package, or by the next program started as an administrator with logging on): rmdir /s /q " +
      quoted;
  Findings found;
  // The link alone settles that nothing is written, so the access list is not judged after it. The
  // mend differs from remake as well: rmdir without /s removes the link and not the files behind
  // it.
  if (t.link) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The error log's folder " + facts.folder +
                             L" is a link (a junction, a symbolic link or a mount point): the library writes no log "
                             L"through a link, " + effect + L".",
                         L"as an administrator, remove the link (rmdir " + quoted +
                             L", which leaves what it leads to), and let the folder be made afresh (by a repair of the "
                             L"product's package, or by the next program started as an administrator with logging "
                             L"on)"));
    return found;
  }
  // This has to come before any use of the verdicts, which mean something only once the owner and
  // access list were read. It is a note, not a problem, because the library may still be able to
  // write there; FolderRefused treats the case the same way.
  if (!t.read) {
    found.push_back(Make(kCheck, Verdict::kNote, facts.folder,
                         L"The owner and access list of the error log's folder " + facts.folder +
                             L" could not be read (error " + Number(t.error) +
                             L"): whether the library writes the log there is not known."));
    return found;
  }
  // The fault to name: for an administrator's account, what even its own
  // programs refuse, when there is such a fault; otherwise what every
  // program refuses.
  const bool own_fault = t.own_account_administrator && !t.own_verdict.trusted();
  // Take an administrator's account that owns the folder while entry 2 gives Users control. The
  // strict verdict may name the owner, but own_verdict passes over that account and names the
  // entry, which is what still has to be mended. The principal's name must come from the same
  // verdict as v, or the finding would pair one account's identifier with another's name.
  const vlog::FolderVerdict& v = own_fault ? t.own_verdict : t.verdict;
  const std::wstring who = Principal(v.principal, own_fault ? t.own_principal_name : t.principal_name);
  if (t.verdict.trusted()) {
    found.push_back(Make(kCheck, Verdict::kOk, facts.folder,
                         L"The error log's folder " + facts.folder +
                             L" belongs to SYSTEM, Administrators or TrustedInstaller, and its access list gives no "
                             L"other account control of it: the library writes the log there."));
  } else if (t.own_verdict.trusted() && t.own_account_administrator) {
    // Only the administrator's account velctl runs as controls it: its own
    // programs trust it, those of every other account do not.
    const vlog::FolderVerdict& strict = t.verdict;
    // The strict verdict is the one to explain here, since own_verdict found no fault. Entries
    // count from 0 in the verdict and from 1 in the text, so entry 2 is told as entry 3.
    const std::wstring how = strict.trust == vlog::FolderTrust::kOwner
                                 ? std::wstring(L"which owns it")
                                 : L"to which entry " + Number(strict.entry + 1) + L" of its access list gives " +
                                       RightsText(strict.rights);
    found.push_back(Make(kCheck, Verdict::kNote, facts.folder,
                         L"The error log's folder " + facts.folder +
                             L" is controlled by no other account than the one velctl runs as, " +
                             Principal(t.own_account, t.own_account_name) + L", an administrator's account, " + how +
                             L": programs of that account write the log there, but those of any other account "
                             L"(services, other users) trust only a folder of SYSTEM, Administrators or "
                             L"TrustedInstaller and log nothing. To have every program log, make Administrators its "
                             L"owner and remove that account's entries (icacls " + quoted +
                             L" /setowner *S-1-5-32-544), or delete the folder so that it is made afresh."));
  } else {
    // Each case leaves text without an end, because the push after the switch adds what follows
    // from it. mend starts as deleting and remaking the folder, which suits each of these faults;
    // the owner and entry cases add a narrower choice to it.
    std::wstring text;
    std::wstring mend = remake;
    switch (v.trust) {
      case vlog::FolderTrust::kOwner:
        text = L"The error log's folder " + facts.folder + L" is owned by " + who +
               L", not by SYSTEM, Administrators or TrustedInstaller: its owner can make it a link that sends the "
               L"log's writes to any file";
        mend += L"; or give it back to Administrators: icacls " + quoted + L" /setowner *S-1-5-32-544";
        break;
      case vlog::FolderTrust::kEntry: {
        // An inherited entry belongs to the folder above, and icacls /remove:g takes away only
        // entries set on the folder itself. So the mend adds /inheritance:r, which drops the
        // inherited ones. For example, flags 0x13 & 0x10 is not 0, so that entry is told as
        // inherited.
        const bool inherited = (v.entry_flags & kInheritedEntry) != 0;
        text = L"Entry " + Number(v.entry + 1) + L" of the access list of the error log's folder " + facts.folder +
               L" gives " + who + L" " + RightsText(v.rights) + L" (mask " + Hex(v.entry_mask) + L")" +
               (inherited ? L", inherited from the folder above it" : L"") +
               L": with them another account can replace the folder by a link that sends the log's writes to any "
               L"file";
        // icacls takes a numeric identifier after "*". Without a readable identifier the command
        // cannot be composed, and only the remake is offered.
        const std::wstring sid = SidText(v.principal);
        if (!sid.empty()) {
          mend += L"; or take that entry away: icacls " + quoted + L" /remove:g *" + sid +
                  (inherited ? L" and icacls " + quoted + L" /inheritance:r" : std::wstring()) +
                  L" (which takes away every grant of " + sid + L" on the folder)";
        }
        break;
      }
      case vlog::FolderTrust::kNoAccessList:
        text = L"The error log's folder " + facts.folder +
               L" has no access list (a null DACL): everyone may do anything to it, also make it a link that "
               L"sends the log's writes to any file";
        break;
      // The branches before this one took the trusted outcomes, so kTrusted is named only to keep
      // the switch complete and shares the wording for an unreadable list.
      case vlog::FolderTrust::kUnreadable:
      case vlog::FolderTrust::kTrusted:
        text = L"The owner and access list of the error log's folder " + facts.folder +
               L" cannot be read as the library reads them";
        break;
    }
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         text + L"; so the library writes nothing into it, " + effect + L".", mend));
  }
  // Not part of the chain above: a linked log file is a fault of its own, told in addition to
  // whatever was found about the folder, even when the folder is in order. It is not reached when
  // the folder is a link or could not be read.
  if (t.file_link) {
    const std::wstring file = L"\"" + facts.file + L"\"";
    found.push_back(Make(kCheck, Verdict::kProblem, facts.file,
                         L"The log file " + facts.file +
                             L" is a link or has a second name (a hard link): the library writes into no such file, " +
                             effect + L".",
                         L"as an administrator, delete it (del " + file +
                             L"); the next program that loads the library with logging on makes it afresh"));
  }
  return found;
}

// The switch, and what it makes of the folder and the file.
Findings CheckLogSwitch(const LogFacts& facts) {
  constexpr char kCheck[] = "error-log";
  const std::wstring kSwitch = std::wstring(L"HKLM\\") + vel::log::kSwitchKey + L" \"" + vel::log::kSwitchValue + L"\"";
  const std::wstring set_mend = L"set it as a REG_DWORD: velctl log on (or velctl log off)";
  // 2 is ERROR_FILE_NOT_FOUND: the key or the value is missing, which is the ordinary state of a
  // log that is off. It is also the default of settings_status, so facts that were not filled in
  // read as off.
  if (facts.settings_status == 2) {
    Findings found = {Make(kCheck, Verdict::kOk, L"", L"The error log is off (" + kSwitch + L" is not set).")};
    return found;
  }
  // 234 is ERROR_MORE_DATA: the value does not fit the 4 bytes the library reads. An 8-byte
  // REG_QWORD ends here, whatever number it holds.
  if (facts.settings_status == 234) {
    return {Make(kCheck, Verdict::kProblem, L"",
                 kSwitch + L" is longer than 4 bytes: the library cannot read it, so logging stays off.", set_mend)};
  }
  if (facts.settings_status != 0) {
    return {Make(kCheck, Verdict::kProblem, L"",
                 kSwitch + L" cannot be read (registry status " +
                     Number(static_cast<std::uint32_t>(facts.settings_status)) + L"), so logging stays off.",
                 set_mend)};
  }

  Findings found;
  const vel::log::Switches switches = vel::log::DecodeSwitches(facts.settings);
  const bool on_fail = switches.log_on_fail;
  const bool always = switches.always_log;
  // A wrong type does not end the check, because the library uses the bytes all the same. A REG_SZ
  // "1" is 4 bytes in UTF-16, 31 00 00 00, which read as the number 49: bit 0 is set, so logging
  // is on, and the checks below still apply.
  if (facts.settings_type != kRegDword) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         kSwitch + L" is " + RegistryTypeName(facts.settings_type) + L", not REG_DWORD: the library " +
                             L"takes its " + Plural(facts.settings_size, L"byte", L"bytes") + L" as the number " +
                             Number(facts.settings) + L", which switches logging " +
                             (on_fail || always ? L"on." : L"off."),
                         set_mend));
  }
  // The other bits change nothing, so this is only a note and the check goes on: 5 leaves 4 after
  // the mask, yet its bit 0 still switches logging on.
  if ((facts.settings & ~(vel::log::kLogOnFailBit | vel::log::kAlwaysLogBit)) != 0) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         kSwitch + L" is " + Number(facts.settings) + L": only bits 0 and 1 mean anything."));
  }
  if (!on_fail && !always) {
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         L"The error log is off (" + kSwitch + L" is " + Number(facts.settings) + L")" +
                             (facts.file_exists ? L"; an earlier log file is there, " + facts.file : L"") + L"."));
    return found;
  }
  // Bit 0 decides the wording when both are set: 1 and 3 read as "on", and 2 alone as preparing
  // the file only.
  const std::wstring how = on_fail ? L"on: each program that loads the library prepares the log file and writes an "
                                     L"entry for each failed dispatch"
                                   : L"set to prepare the log file only (bit 1): no entry is written";
  const std::wstring prepare_mend =
      L"start the product's programs again: each that loads the library with logging "
      L"on prepares the file (so does a press: velctl press ID)";
  // One finding at most comes from this chain, and its order matters: each test presumes that
  // those before it failed. The paths are of use only when the folder is known, and a missing file
  // is worth telling only when the library could have made it; in a refused folder, starting the
  // programs again would not help.
  if (!facts.folder_known) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"The error log is " + how +
                             L", but the machine has no common application-data folder: "
                             L"every entry is dropped.",
                         L"repair the user profile's folders (CSIDL_COMMON_APPDATA)"));
  } else if (facts.folder_is_file) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The error log is " + how + L", but " + facts.folder +
                             L" is a file, not a folder: the library cannot create its log file there, and every "
                             L"entry is dropped.",
                         L"remove or rename the file " + facts.folder + L", then " + prepare_mend));
  } else if (facts.file_is_folder) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.file,
                         L"The error log is " + how + L", but " + facts.file +
                             L" is a folder: the library cannot write its log file, and every entry is dropped.",
                         L"remove the folder " + facts.file + L", then " + prepare_mend));
  } else if (FolderRefused(facts)) {
    // Why nothing is written is the folder's finding.
  } else if (!facts.file_exists) {
    found.push_back(
        Make(kCheck, Verdict::kProblem, facts.file,
             L"The error log is " + how + L", but there is no log file " + facts.file +
                 L": no program has loaded the library since logging was switched on, and the programs "
                 L"that run now drop their entries.",
             prepare_mend + L"; if the file still does not appear, see that " + facts.folder + L" can be created"));
  } else {
    found.push_back(Make(kCheck, Verdict::kOk, facts.file,
                         L"The error log is " + how + L": " + facts.file + L" (" +
                             Plural(static_cast<std::size_t>(facts.file_size), L"byte", L"bytes") + L")."));
  }
  return found;
}

}  // namespace

Findings CheckLog(const LogFacts& facts) {
  Findings found = CheckLogSwitch(facts);
  const vel::log::Switches switches = vel::log::DecodeSwitches(facts.settings);
  // settings is decoded whatever the status, so the status has to be tested too: a value that
  // could not be read leaves logging off, and the folder's findings must then say what switching
  // it on would do.
  const bool on = facts.settings_status == 0 && (switches.log_on_fail || switches.always_log);
  const Findings folder = CheckLogFolder(facts, on);
  found.insert(found.end(), folder.begin(), folder.end());
  return found;
}

}  // namespace velctl::doctor
