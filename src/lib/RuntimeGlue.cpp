// Linked into libcorvane.so only, where the C++ runtime is linked in from its archive (build.md,
// "Loading the library"). The C library's math library and GCC's unwinder are opened on the first
// call into them instead of being named at load time: a process that never throws and calls no
// math function (an empty script, most compilations) does not map and relocate them. Each function
// the library calls is defined here, hidden, and forwards to the library's own, resolved once.
//
// The unwinder stays the process's shared one (libgcc_s): exceptions of date-tz, which links the
// shared C++ runtime, pass through this library's frames, whose personality routine asks the same
// unwinder about the context it made. A function the link needs that is not forwarded here brings
// its library back as a load-time need, which the check corvane_shared_library_needs reports.
//
// The math and unwinder headers are not included: their declarations would make these definitions
// visible to the host, whose own calls they would then take.
#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define CORVANE_HIDDEN __attribute__((visibility("hidden")))

// The unwinder's types as its interface passes them (unwind.h): a reason code, a word and an address.
extern "C" {
struct _Unwind_Exception;
struct _Unwind_Context;
}
using _Unwind_Reason_Code = int;
using _Unwind_Word = std::uintptr_t;
using _Unwind_Ptr = std::uintptr_t;

namespace {

// Address room held back from the start. The first exception may be thrown when memory has run out
// (an allocation refused under an address-space limit), and opening the unwinder then needs room to
// map it: an opening that fails gives the room back and is tried once more.
constexpr std::size_t kRoomHeldBack = std::size_t{1} << 20;

void* heldBackRoom() noexcept {
  void* room = ::mmap(nullptr, kRoomHeldBack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return room == MAP_FAILED ? nullptr : room;
}

std::atomic<void*> roomHeldBack{heldBackRoom()};

// Opened at first use and never closed; an opening of a library already open only counts it.
void* opened(const char* soname) noexcept {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (void* room = roomHeldBack.exchange(nullptr)) {
      ::munmap(room, kRoomHeldBack);
      handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    }
  }
  return handle;
}

// Without the library nothing can go on (an exception could not be unwound, nor a number computed):
// the process stops with the loader's text.
[[noreturn]] void unresolved(const char* soname, const char* name) noexcept {
  const char* error = ::dlerror();
  std::fprintf(stderr, "corvane: cannot resolve %s in %s: %s\n", name, soname, error ? error : "not found");
  std::abort();
}

void* resolved(void* handle, const char* soname, const char* name) noexcept {
  void* address = handle != nullptr ? ::dlsym(handle, name) : nullptr;
  if (address == nullptr) unresolved(soname, name);
  return address;
}

// A math function's address, resolved at its first call; the call itself costs what a call through
// the loader's table would.
[[gnu::noinline]] void* resolvedMath(std::atomic<void*>& entry, const char* name) noexcept {
  void* address = resolved(opened("libm.so.6"), "libm.so.6", name);
  entry.store(address, std::memory_order_release);
  return address;
}

template <class F>
[[gnu::always_inline]] inline F mathEntry(std::atomic<void*>& entry, const char* name) noexcept {
  void* address = entry.load(std::memory_order_acquire);
  if (address == nullptr) [[unlikely]] address = resolvedMath(entry, name);
  return reinterpret_cast<F>(address);
}

// The unwinder's entries, all resolved at the first call of any: the first may come from the
// personality routine in the middle of an unwinding, which should then find the rest at hand.
enum UnwinderEntry : std::size_t {
  kRaiseException,
  kResumeOrRethrow,
  kResume,
  kDeleteException,
  kGetLanguageSpecificData,
  kGetRegionStart,
  kGetDataRelBase,
  kGetTextRelBase,
  kGetIPInfo,
  kSetIP,
  kSetGR,
  kUnwinderEntries
};

constexpr const char* kUnwinderNames[kUnwinderEntries] = {
    "_Unwind_RaiseException", "_Unwind_Resume_or_Rethrow", "_Unwind_Resume", "_Unwind_DeleteException",
    "_Unwind_GetLanguageSpecificData", "_Unwind_GetRegionStart", "_Unwind_GetDataRelBase",
    "_Unwind_GetTextRelBase", "_Unwind_GetIPInfo", "_Unwind_SetIP", "_Unwind_SetGR"};

void* unwinderAddress(UnwinderEntry which) noexcept {
  static void* const* const entries = [] {
    static void* table[kUnwinderEntries];
    constexpr const char* kUnwinder = "libgcc_s.so.1";
    void* handle = opened(kUnwinder);
    for (std::size_t i = 0; i < kUnwinderEntries; ++i) table[i] = resolved(handle, kUnwinder, kUnwinderNames[i]);
    return table;
  }();
  return entries[which];
}

template <class F>
F unwinderEntry(UnwinderEntry which) noexcept {
  return reinterpret_cast<F>(unwinderAddress(which));
}

}  // namespace

// Each function is defined under a name of its own and given the symbol's by its assembler name:
// the compiler's built-in declarations of the math functions would otherwise keep it visible.
#define CORVANE_MATH(RESULT, NAME, PARAMETERS, ARGUMENTS)                                         \
  namespace {                                                                                     \
  std::atomic<void*> NAME##Entry{nullptr};                                                        \
  }                                                                                               \
  extern "C" CORVANE_HIDDEN RESULT corvane_forwarded_##NAME PARAMETERS noexcept __asm__(#NAME);   \
  extern "C" RESULT corvane_forwarded_##NAME PARAMETERS noexcept {                               \
    return mathEntry<RESULT(*) PARAMETERS>(NAME##Entry, #NAME) ARGUMENTS;                         \
  }

CORVANE_MATH(double, acos, (double x), (x))
CORVANE_MATH(double, asin, (double x), (x))
CORVANE_MATH(double, atan, (double x), (x))
CORVANE_MATH(double, atan2, (double y, double x), (y, x))
CORVANE_MATH(double, cos, (double x), (x))
CORVANE_MATH(double, sin, (double x), (x))
CORVANE_MATH(double, tan, (double x), (x))
CORVANE_MATH(void, sincos, (double x, double* s, double* c), (x, s, c))
CORVANE_MATH(float, expf, (float x), (x))
CORVANE_MATH(float, tanhf, (float x), (x))
CORVANE_MATH(double, floor, (double x), (x))
CORVANE_MATH(double, round, (double x), (x))
CORVANE_MATH(double, sqrt, (double x), (x))
CORVANE_MATH(double, fmod, (double x, double y), (x, y))
CORVANE_MATH(double, modf, (double x, double* whole), (x, whole))
CORVANE_MATH(double, ldexp, (double x, int e), (x, e))
CORVANE_MATH(double, pow, (double x, double y), (x, y))
CORVANE_MATH(double, log, (double x), (x))
CORVANE_MATH(double, log2, (double x), (x))
CORVANE_MATH(double, log10, (double x), (x))
// Named by the C++ runtime's from_chars, which the link keeps out, yet their names alone would have
// the math library needed (the linker decides that before it collects sections).
CORVANE_MATH(int, fegetround, (), ())
CORVANE_MATH(int, fesetround, (int mode), (mode))

#define CORVANE_UNWINDER(RESULT, NAME, WHICH, PARAMETERS, ARGUMENTS)                              \
  extern "C" CORVANE_HIDDEN RESULT corvane_forwarded_##NAME PARAMETERS __asm__(#NAME);            \
  extern "C" RESULT corvane_forwarded_##NAME PARAMETERS {                                         \
    return unwinderEntry<RESULT(*) PARAMETERS>(WHICH) ARGUMENTS;                                  \
  }

CORVANE_UNWINDER(_Unwind_Reason_Code, _Unwind_RaiseException, kRaiseException, (_Unwind_Exception * e), (e))
CORVANE_UNWINDER(_Unwind_Reason_Code, _Unwind_Resume_or_Rethrow, kResumeOrRethrow, (_Unwind_Exception * e), (e))
CORVANE_UNWINDER(void, _Unwind_Resume, kResume, (_Unwind_Exception * e), (e))
CORVANE_UNWINDER(void, _Unwind_DeleteException, kDeleteException, (_Unwind_Exception * e), (e))
CORVANE_UNWINDER(void*, _Unwind_GetLanguageSpecificData, kGetLanguageSpecificData, (_Unwind_Context * c), (c))
CORVANE_UNWINDER(_Unwind_Ptr, _Unwind_GetRegionStart, kGetRegionStart, (_Unwind_Context * c), (c))
CORVANE_UNWINDER(_Unwind_Ptr, _Unwind_GetDataRelBase, kGetDataRelBase, (_Unwind_Context * c), (c))
CORVANE_UNWINDER(_Unwind_Ptr, _Unwind_GetTextRelBase, kGetTextRelBase, (_Unwind_Context * c), (c))
CORVANE_UNWINDER(_Unwind_Ptr, _Unwind_GetIPInfo, kGetIPInfo, (_Unwind_Context * c, int* before), (c, before))
CORVANE_UNWINDER(void, _Unwind_SetIP, kSetIP, (_Unwind_Context * c, _Unwind_Ptr ip), (c, ip))
CORVANE_UNWINDER(void, _Unwind_SetGR, kSetGR, (_Unwind_Context * c, int index, _Unwind_Word value), (c, index, value))
