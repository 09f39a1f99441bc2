// A function looked up in a DLL at run time, for the calls a system may lack (the programs import
// the system's core DLLs only). Include it after every portable header, as windows_api.h.
#pragma once

#include "platform/win32/windows_api.h"

namespace platform {

// `name` in `module` as a `Function` pointer, or null when the DLL lacks it.
template <class Function>
Function ProcIn(HMODULE module, const char* name) {
  // Through void(*)(): a cast between unrelated function types that the compiler accepts silently.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// `name` in the DLL `module` the process has already loaded, or null.
template <class Function>
Function ProcFrom(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  return handle == nullptr ? nullptr : ProcIn<Function>(handle, name);
}

}  // namespace platform
