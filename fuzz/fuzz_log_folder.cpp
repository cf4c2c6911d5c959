// The judgement of the log's folder over any bytes as a security descriptor:
// it reads nothing outside them; a folder is trusted only when its owner is
// one of the trusted principals; a fault at an entry names control rights
// the entry grants; and the principal named is written within its buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/log_folder.h"
#include "fuzz_input.h"

namespace {

bool TrustedOwner(const vel::log::Sid& owner, const vel::log::Sid& writer) {
  return vel::log::SameSid(owner, vel::log::SystemSid()) || vel::log::SameSid(owner, vel::log::AdministratorsSid()) ||
         vel::log::SameSid(owner, vel::log::TrustedInstallerSid()) || vel::log::SameSid(owner, writer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const bool with_writer = (in.Take<uint8_t>() & 1) != 0;
  const std::vector<uint8_t> writer_bytes = in.Bytes(in.Take<uint8_t>() % 69);
  vel::log::Sid writer;
  vel::log::ReadSid(writer_bytes.data(), writer_bytes.size(), writer);
  // The descriptor in a buffer of its own size, so that a read past it is caught.
  const std::vector<uint8_t> rest = in.Bytes(in.Left());
  std::unique_ptr<uint8_t[]> descriptor(new uint8_t[rest.size() + 1]);
  if (!rest.empty()) std::memcpy(descriptor.get(), rest.data(), rest.size());
  const vel::log::FolderVerdict verdict =
      vel::log::JudgeLogFolderSecurity(descriptor.get(), rest.size(), with_writer ? &writer : nullptr);

  if (verdict.trusted()) {
    // The owner is at the offset the header names.
    if (rest.size() < 20) std::abort();
    const uint32_t at = rest[4] | (rest[5] << 8) | (rest[6] << 16) | (static_cast<uint32_t>(rest[7]) << 24);
    vel::log::Sid owner;
    if (at == 0 || at >= rest.size() || !vel::log::ReadSid(rest.data() + at, rest.size() - at, owner)) std::abort();
    if (!TrustedOwner(owner, with_writer ? writer : vel::log::Sid{})) std::abort();
  }
  if (verdict.trust == vel::log::FolderTrust::kEntry) {
    if (verdict.rights == 0 || (verdict.rights & ~vel::log::kFolderControlRights) != 0) std::abort();
    if ((vel::log::MapGenericFileRights(verdict.entry_mask) & verdict.rights) != verdict.rights) std::abort();
    if (vel::log::IsDenyEntry(verdict.entry_type) || (verdict.entry_flags & vel::log::kInheritOnly) != 0) std::abort();
  }
  velfuzz::GuardedText text(200);
  const size_t written = vel::log::FormatSid(verdict.principal, text.data(), text.size());
  if (!text.GuardIntact() || written >= text.size() || text.data()[written] != 0) std::abort();
  return 0;
}
