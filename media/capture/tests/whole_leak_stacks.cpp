// Linked into the test programs that run the generated camera. libavdevice 59's lavfi input
// with a picture and a sound output leaves a filter frame behind when it closes (the
// library's own leak, suppressed in cmake/lsan.supp by its library). The FFmpeg libraries are
// built without frame pointers, so the sanitizer's fast unwinder stops at av_malloc and the
// suppression could not see the device in the stack: these programs unwind fully instead.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
