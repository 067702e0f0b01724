// A library holder: one module and one entry point of it, loaded by name when
// the holder is made and released exactly once, by Release() or, if still
// held, by the destructor (an exception leaving the run).
//
// Fn is the entry's real function type, calling convention included
// (BOOL WINAPI(BOOL) for EnableEUDC): on 32-bit Windows a pointer of the
// wrong convention corrupts the stack, so the type is spelt out once here
// and the compiler checks every call through Entry().
#pragma once

#include <windows.h>

namespace deziza::platform {

template <typename Fn>
class LibraryHolder {
 public:
  // LoadLibraryA(library); only when that succeeded, GetProcAddress(entry).
  // Either may fail silently: Module() or Entry() is then null.
  LibraryHolder(const char* library, const char* entry) : module_(LoadLibraryA(library)) {
    if (module_ != nullptr) entry_ = reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(module_, entry)));
  }
  LibraryHolder(const LibraryHolder&) = delete;
  LibraryHolder& operator=(const LibraryHolder&) = delete;
  ~LibraryHolder() { Release(); }

  HMODULE Module() const noexcept { return module_; }
  Fn* Entry() const noexcept { return entry_; }
  // Frees the library if held; afterwards both fields are null.
  void Release() noexcept {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
    entry_ = nullptr;
  }

 private:
  HMODULE module_ = nullptr;
  Fn* entry_ = nullptr;
};

}  // namespace deziza::platform
