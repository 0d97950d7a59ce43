# The test build runs under ASan + UBSan; any report aborts the test that triggered it.
if(VF_SANITIZE)
  set(_vf_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_vf_san})
  add_link_options(${_vf_san})
endif()
