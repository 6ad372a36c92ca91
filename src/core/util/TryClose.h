#pragma once

#include <type_traits>
#include <utility>

namespace corvane::core {

// Runs work with a resource and closes the resource afterwards, whether the work succeeds or
// fails. When the work fails, that failure is the one that propagates: a failing close then does
// not replace it.
class TryClose {
 public:
  template <class Factory, class Work>
  static auto apply(Factory&& factory, Work&& work) {
    auto resource = std::forward<Factory>(factory)();
    auto guarded = [&]() -> decltype(work(resource)) {
      try {
        return work(resource);
      } catch (...) {
        try {
          closeResource(resource);
        } catch (...) {
          // The work's failure is the one reported.
        }
        throw;
      }
    };
    if constexpr (std::is_void_v<decltype(work(resource))>) {
      guarded();
      closeResource(resource);
    } else {
      auto result = guarded();
      closeResource(resource);
      return result;
    }
  }

 private:
  template <class R>
  static void closeResource(R& resource) {
    if constexpr (requires { resource->close(); }) resource->close();
    else resource.close();
  }
};

}  // namespace corvane::core
