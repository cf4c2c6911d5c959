// COM initialised on the calling thread for the object's lifetime: the
// firmware queries create the bridge object in the calling thread's
// apartment and expect the caller to have initialised COM, as every caller
// of the library must.
#pragma once
#include <windows.h>

namespace velctl {

class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT hr_;
};

} // namespace velctl
