#pragma once

#include <cstdint>

#include "context/host_context.h"

// The one function the module library exports, as the host calls it: C linkage, one pointer
// argument, the standard Windows calling convention on 32-bit Windows (callee pops). The result
// is the new task window as a non-zero handle, or 0 when nothing was opened.

#if defined(_WIN32) && !defined(_WIN64)
#define VESK_STDCALL __stdcall
#else
#define VESK_STDCALL
#endif

#if defined(_WIN32)
#define VESK_MODULE_EXPORT __declspec(dllexport)
#else
#define VESK_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace vesk {

using EntryFunction = std::intptr_t(VESK_STDCALL*)(THostContext* context);

// The exported name the host resolves.
inline constexpr const char* kEntrySymbol = "Entry";

}  // namespace vesk
