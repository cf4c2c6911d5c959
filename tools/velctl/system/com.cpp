#include "system/com.h"

#include <objbase.h>

namespace velctl {

ComApartment::ComApartment() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
  if (SUCCEEDED(hr_)) ::CoUninitialize();
}

} // namespace velctl
