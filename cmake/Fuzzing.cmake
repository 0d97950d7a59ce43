# libFuzzer builds (-DVF_FUZZ=ON, clang only; scripts/fuzz.sh configures one in build-fuzz/).
# Every library is built with the fuzzer's coverage hooks and ASan + UBSan; only the fuzz
# targets (fuzz/) link libFuzzer's main.
if(VF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VF_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if(VF_SANITIZE)
    message(FATAL_ERROR "VF_FUZZ brings its own sanitizers; leave VF_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
