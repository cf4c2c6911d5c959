/*
 * The three result fields start at 0 and change only after the query answers, because gathering
 * reads the record it filled.
 */
#include "host/os_info.h"

COsInfo::COsInfo() noexcept : m_Os(0), m_OsType(0), m_dwServicePack(0), m_osvi{}, m_lRet(0) {
  const vel::host::OsVersionQuery query = vel::host::QueryOsVersion(m_osvi);
  if (!query.obtained) {
    m_lRet = query.error;
    return;
  }
  const vel::host::OsClassification found = vel::host::ClassifyOs(vel::host::GatherOsFacts(m_osvi, query));
  m_Os = found.os;
  m_OsType = found.os_type;
  m_dwServicePack = found.service_pack;
}
