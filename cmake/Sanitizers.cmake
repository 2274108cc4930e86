# Checked builds, each in a build directory of its own:
#   -DKAVOR_SANITIZE=ON  every target with AddressSanitizer and
#                        UndefinedBehaviorSanitizer; the whole test suite
#                        runs under them, and any finding ends the program.
#   -DKAVOR_FUZZ=ON      the libFuzzer targets in fuzz/ (clang only), with the
#                        same sanitizers; tests and benchmarks are left out.
option(KAVOR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KAVOR_FUZZ "Build the fuzz targets (needs clang)" OFF)

if(KAVOR_SANITIZE OR KAVOR_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KAVOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The libraries carry the fuzzer's coverage counters; only the targets
  # link the fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
endif()
