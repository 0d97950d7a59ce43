# Project-wide warnings. (-Wnull-dereference is left out: with GCC 12 at -O2 it reports
# dozens of false positives inside Qt's QPointer inlines.)
# Third-party headers come in as SYSTEM includes, so only our code is judged.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Woverloaded-virtual -Wimplicit-fallthrough)
if(VF_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 at -O3 (the Release build) reports overlapping copies inside std::string's operator+
# for text such as "'" + name + "'" (GCC bug 105329, fixed in 13): it says nothing of our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
