// <windows.h> for the platform/win32 files, lean and without min/max. Include it after every portable
// header: its macros (RGB, VK_RETURN, CreateWindow, ...) would rewrite the platform's own names.
// The macros that collide with names the portable headers declare are removed here.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateWindow  // platform::Backend::CreateWindow
#undef RGB           // platform::RGB
#undef TextOut       // platform::TCanvas::TextOut
