// The zone database library (date-tz), opened on the first use of a named zone rather than linked:
// most runs name none, and the dynamic loader would otherwise map and relocate it for every process.
// The four functions the engine calls (the rest of date/tz.h is inline) are defined here and forward
// to the library's, resolved once. Without the library, each throws: the callers then know fixed
// offsets only, as without a zone database.
//
// The library throws (no zone directory, no configured zone) with the C++ runtime it links, the
// process's shared one, which is not this library's where the engine carries its runtime inside
// (build.md, "Loading the library"). Each call is caught here, where the two runtimes' per-thread
// counts of exceptions in flight are set right, and the failure goes on as an exception of ours.

#include <cxxabi.h>
#include <date/tz.h>

#include <stdexcept>
#include <string>

#include "platform/library/OpenedLibrary.h"

namespace {

// A const member function is called as a function taking the object first (after the result's
// address, where the result is returned in memory), which is how the library's are entered.
struct DateTzLibrary {
  const date::tzdb& (*getTzdb)() = nullptr;
  const date::time_zone* (*currentZone)() = nullptr;
  date::sys_info (*systemInfo)(const date::time_zone*, date::sys_seconds) = nullptr;
  date::local_info (*localInfo)(const date::time_zone*, date::local_seconds) = nullptr;
  // The library's C++ runtime's per-thread exception record.
  abi::__cxa_eh_globals* (*runtimeGlobals)() = nullptr;
  std::string failure;
};

// The per-thread record of the Itanium C++ ABI: caught exceptions, and the count of those thrown
// and not yet caught.
struct ExceptionGlobals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

const DateTzLibrary& dateTz() {
  static const DateTzLibrary* const loaded = [] {
    auto* made = new DateTzLibrary;
    corvane::platform::OpenedLibrary library(CORVANE_DATE_TZ_SONAME, CORVANE_DATE_TZ_PACKAGE);
    made->getTzdb = library.resolve<decltype(made->getTzdb)>("_ZN4date8get_tzdbEv");
    made->currentZone = library.resolve<decltype(made->currentZone)>("_ZN4date12current_zoneEv");
    made->systemInfo = library.resolve<decltype(made->systemInfo)>(
        "_ZNK4date9time_zone13get_info_implENSt6chrono10time_pointINS1_3_V212system_clockENS1_8durationIlSt5ratioILl1ELl1EEEEEE");
    made->localInfo = library.resolve<decltype(made->localInfo)>(
        "_ZNK4date9time_zone13get_info_implENSt6chrono10time_pointINS_7local_tENS1_8durationIlSt5ratioILl1ELl1EEEEEE");
    made->runtimeGlobals = library.resolve<decltype(made->runtimeGlobals)>("__cxa_get_globals");
    made->failure = library.failure();
    return made;
  }();
  if (!loaded->failure.empty())
    throw corvane::platform::LibraryUnavailable("The zone database could not be loaded: " + loaded->failure);
  return *loaded;
}

// Calls into the library. An exception it throws was counted in flight by its runtime and caught by
// ours; where the runtimes differ, its count keeps it and ours lost one, both set right here.
template <class Call>
decltype(auto) entered(const DateTzLibrary& library, Call call) {
  try {
    return call();
  } catch (const std::exception& failure) {
    auto* theirs = reinterpret_cast<ExceptionGlobals*>(library.runtimeGlobals());
    auto* ours = reinterpret_cast<ExceptionGlobals*>(abi::__cxa_get_globals());
    if (theirs != ours) {
      --theirs->uncaughtExceptions;
      ++ours->uncaughtExceptions;
    }
    throw std::runtime_error(failure.what());
  }
}

}  // namespace

// Hidden in every tree, also where the engine is a shared library with its symbols visible: the
// library's calls to its own functions bind to its own.
#define CORVANE_HIDDEN __attribute__((visibility("hidden")))

namespace date {

CORVANE_HIDDEN const tzdb& get_tzdb() {
  const DateTzLibrary& library = dateTz();
  return *entered(library, [&] { return &library.getTzdb(); });
}
CORVANE_HIDDEN const time_zone* current_zone() {
  const DateTzLibrary& library = dateTz();
  return entered(library, [&] { return library.currentZone(); });
}
CORVANE_HIDDEN sys_info time_zone::get_info_impl(sys_seconds tp) const {
  const DateTzLibrary& library = dateTz();
  return entered(library, [&] { return library.systemInfo(this, tp); });
}
CORVANE_HIDDEN local_info time_zone::get_info_impl(local_seconds tp) const {
  const DateTzLibrary& library = dateTz();
  return entered(library, [&] { return library.localInfo(this, tp); });
}

}  // namespace date

#undef CORVANE_HIDDEN
