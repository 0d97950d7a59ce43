# Project-wide warnings. (-Wnull-dereference is left out: with GCC 12 at -O2 it reports
# dozens of false positives inside Qt's QPointer inlines.)
# Third-party headers come in as SYSTEM includes, so only our code is judged.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Woverloaded-virtual -Wimplicit-fallthrough)
if(VF_WERROR)
  add_compile_options(-Werror)
endif()
