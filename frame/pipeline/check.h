#ifndef LINEWRIGHT_FRAME_PIPELINE_CHECK_H
#define LINEWRIGHT_FRAME_PIPELINE_CHECK_H

#include <cstdio>
#include <cstdlib>

/// LINEWRIGHT_CHECK(condition) states an invariant where it must hold. In
/// a build with the option LINEWRIGHT_CHECKS (CONTRIBUTING.md says which
/// presets have it) a false condition ends the process there and then,
/// naming its file, line and text on standard error, so that a broken
/// invariant shows at its cause rather than as a wrong byte or a hang far
/// from it. Without it (a release build), the condition is compiled but
/// never evaluated: it must have no effect the run needs.
#if defined(LINEWRIGHT_CHECKS) && LINEWRIGHT_CHECKS
#define LINEWRIGHT_CHECK(condition)                                                                \
  do {                                                                                             \
    if (!(condition)) [[unlikely]]                                                                 \
      ::linewright::check_failed(#condition, __FILE__, __LINE__);                                  \
  } while (false)
#else
#define LINEWRIGHT_CHECK(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif

namespace linewright {

/// What a false LINEWRIGHT_CHECK calls: nothing of the run is worth more
/// than the news that its state is broken.
[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

} // namespace linewright

#endif
