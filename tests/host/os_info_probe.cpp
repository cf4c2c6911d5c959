// Constructs a COsInfo and exits with what it found:
// m_Os | m_OsType << 8 | m_dwServicePack << 16 | (m_lRet != 0) << 24.
#include "host/os_info.h"

int main() {
  const COsInfo info;
  return static_cast<int>((info.m_Os & 0xFF) | (info.m_OsType & 0xFF) << 8 | (info.m_dwServicePack & 0xFF) << 16 |
                          (info.m_lRet != 0 ? 1u : 0u) << 24);
}
