# Project-wide warnings. Third-party headers come in as SYSTEM includes, so only our code is judged.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(VF_WERROR)
  add_compile_options(-Werror)
endif()
