#pragma once
// The end of a test program whose tests play sound.
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vf::test {

// Qt 6.4's PulseAudio back end can abort inside libpulse while it is torn down at exit (an
// assertion in its main loop's clean-up), after every test has passed. Check for leaks now,
// then leave without tearing the sound system down.
[[noreturn]] inline void leaveTests(int exitCode) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace vf::test
