// Links that tests plant in the file system: hard links, and symbolic links
// made by the host system under Wine (Wine's CreateSymbolicLinkW answers
// success but makes nothing, and junctions cannot be made there at all:
// FSCTL_SET_REPARSE_POINT fails with error 50).
#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace vel::test {

// True when the program runs under Wine.
bool UnderWine();

// The host's path of a Windows path under Wine; nullopt elsewhere.
std::optional<std::string> HostPath(const std::wstring& path);

// A symbolic link at link to target (a file or a folder): made by Windows
// where it can make one, otherwise, under Wine, by the host's ln. False when
// neither could.
bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link, bool folder);

// Removes the link itself (never its target); no error when it is absent.
void RemoveLink(const std::wstring& link, bool folder);

} // namespace vel::test
