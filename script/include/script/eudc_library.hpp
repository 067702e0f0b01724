// The run's GDI32 holder: "GDI32.DLL" and its EnableEUDC entry, made at the
// start of an update run, used by the eudc command and released by the run's
// clean-up unless a failed switch released it first.
#pragma once

#include <windows.h>

#include "platform/library.hpp"

namespace deziza::script {

// BOOL EnableEUDC(BOOL fEnableEUDC), exported by gdi32.
using EnableEudcFunction = BOOL WINAPI(BOOL);

class CEudcLibrary : public platform::LibraryHolder<EnableEudcFunction> {
 public:
  CEudcLibrary() : CEudcLibrary("GDI32.DLL") {}
  // Another library exporting EnableEUDC (tests).
  explicit CEudcLibrary(const char* library) : LibraryHolder(library, "EnableEUDC") {}
};

}  // namespace deziza::script
