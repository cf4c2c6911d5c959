/*
 * Makes the log folder with the wanted owner and access list, or brings an existing one to them.
 * PrepareLogFolder tries creation first and examines the path only when something is already
 * there. Compare then reduces two security descriptors to the facts DecideLogFolder judges, and a
 * correction goes through the handle that was examined.
 */
#include "log_folder.h"

#include <aclapi.h>

#include <cstring>

#include "common/owners.h"
#include "frame/log_folder_read.h"

namespace vel::setup {

namespace {

// The pointers lead into the descriptor that was read and own nothing, so that descriptor must
// outlive this struct.
struct Security {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  bool dacl_protected = false;
};

bool ReadSecurity(PSECURITY_DESCRIPTOR descriptor, Security& security) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (descriptor == nullptr || !::GetSecurityDescriptorOwner(descriptor, &security.owner, &defaulted) ||
      !::GetSecurityDescriptorGroup(descriptor, &security.group, &defaulted) ||
      !::GetSecurityDescriptorDacl(descriptor, &present, &security.dacl, &defaulted) ||
      !::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    return false;
  }
  // An absent access list and a null one both end as nullptr, and so compare as equal.
  if (!present) security.dacl = nullptr;
  security.dacl_protected = (control & SE_DACL_PROTECTED) != 0;
  return true;
}

// Two access lists hold the same entries in the same order.
bool SameEntries(PACL a, PACL b) {
  // A null list grants everyone access while an empty one grants nobody, so null matches only
  // null.
  if (a == nullptr || b == nullptr) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (WORD i = 0; i < a->AceCount; ++i) {
    void* x = nullptr;
    void* y = nullptr;
    if (!::GetAce(a, i, &x) || !::GetAce(b, i, &y)) return false;
    const auto* hx = static_cast<const ACE_HEADER*>(x);
    const auto* hy = static_cast<const ACE_HEADER*>(y);
    // Equal sizes come first so that memcmp stays inside both entries. The bytes include the
    // flags, so an inherited entry differs from the same entry set directly.
    if (hx->AceSize != hy->AceSize || std::memcmp(x, y, hx->AceSize) != 0) return false;
  }
  return true;
}

// When either descriptor cannot be read, all three facts stay false. dacl_protected describes
// found alone.
LogFolderFacts Compare(PSECURITY_DESCRIPTOR found, PSECURITY_DESCRIPTOR wanted) {
  LogFolderFacts facts;
  Security have;
  Security want;
  if (ReadSecurity(found, have) && ReadSecurity(wanted, want)) {
    facts.owner_matches = have.owner != nullptr && want.owner != nullptr && ::EqualSid(have.owner, want.owner);
    facts.dacl_matches = SameEntries(have.dacl, want.dacl);
    facts.dacl_protected = have.dacl_protected;
  }
  return facts;
}

}  // namespace

bool SameOwnerAndAccess(PSECURITY_DESCRIPTOR found, PSECURITY_DESCRIPTOR wanted) {
  LogFolderFacts facts = Compare(found, wanted);
  Security want;
  return facts.owner_matches && facts.dacl_matches && ReadSecurity(wanted, want) &&
         facts.dacl_protected == want.dacl_protected;
}

LogFolderOutcome PrepareLogFolder(const wchar_t* path) {
  LogFolderOutcome outcome;
  vel::unique_hlocal wanted;
  const DWORD made = vel::log::MakeLogFolder(path, wanted);
  if (!wanted) {  // the access list could not be converted: nothing was tried
    outcome.error = made;
    return outcome;
  }
  // Success and every failure but "already exists" end here as kCreate, told apart by the error.
  if (made != ERROR_ALREADY_EXISTS) {
    outcome.step = LogFolderStep::kCreate;
    outcome.error = made;
    return outcome;
  }

  // What is there, through a handle that does not follow a link.
  LogFolderFacts facts;
  facts.exists = true;
  // The rights to change owner and access list are asked for now, so a correction needs no second
  // open by path, which could reach another object. Opening a folder takes
  // FILE_FLAG_BACKUP_SEMANTICS.
  vel::unique_hfile existing(::CreateFileW(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
  BY_HANDLE_FILE_INFORMATION information = {};
  if (existing && ::GetFileInformationByHandle(existing.get(), &information)) {
    facts.attributes = information.dwFileAttributes;
    vel::unique_hlocal found;
    // On failure the match facts stay false, so a plain folder is corrected, not kept.
    if (::GetSecurityInfo(existing.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr,
                          reinterpret_cast<PSECURITY_DESCRIPTOR*>(found.put())) == ERROR_SUCCESS) {
      const LogFolderFacts security = Compare(found.get(), wanted.get());
      facts.owner_matches = security.owner_matches;
      facts.dacl_matches = security.dacl_matches;
      facts.dacl_protected = security.dacl_protected;
    }
  }
  outcome.step = DecideLogFolder(facts);
  if (outcome.step == LogFolderStep::kCorrect) {
    Security want;
    ReadSecurity(wanted.get(), want);
    // The PROTECTED flag cuts inheritance from the parent, which kKeep requires on a later run.
    outcome.error = ::SetSecurityInfo(existing.get(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      want.owner, want.group, want.dacl, nullptr);
  }
  return outcome;
}

}  // namespace vel::setup
