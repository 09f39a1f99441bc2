// <windows.h> for the platform/win32 files, lean and without min/max. The portable headers keep
// clear of its macros' names, but for the canvas's TextOut, the programs' own name for drawing text:
// its macro is removed here, so include this after the portable headers.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef TextOut  // platform::TCanvas::TextOut
