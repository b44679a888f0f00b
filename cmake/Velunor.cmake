# Project-wide compile settings and the helpers every component uses.

add_library(velunor_options INTERFACE)
target_compile_options(velunor_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wshadow=local -Wnon-virtual-dtor
  -Wno-interference-size)
# GCC 12 at -O2/-O3 reports moves of std::basic_string inside std::variant
# as "may be used uninitialized" (a false positive in libstdc++'s SSO code);
# the sanitizer build keeps the warning.
target_compile_options(velunor_options INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-maybe-uninitialized>)
target_compile_definitions(velunor_options INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
if(VELUNOR_SANITIZE)
  target_compile_options(velunor_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(velunor_options INTERFACE -fsanitize=address,undefined)
endif()

if(VELUNOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "VELUNOR_FUZZ builds with GCC (see tools/fuzz/coverage.cpp)")
  endif()
  # libFuzzer's engine comes from clang's runtime archive; the coverage it
  # reads comes from GCC's instrumentation through tools/fuzz/coverage.cpp.
  execute_process(COMMAND clang -print-file-name=libclang_rt.fuzzer-x86_64.a
    OUTPUT_VARIABLE VELUNOR_LIBFUZZER OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${VELUNOR_LIBFUZZER}")
    message(FATAL_ERROR "libFuzzer runtime not found (clang's libclang_rt.fuzzer)")
  endif()
  target_compile_options(velunor_options INTERFACE -fsanitize-coverage=trace-pc,trace-cmp)
  add_library(velunor_fuzz_coverage STATIC ${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/coverage.cpp)
  target_compile_options(velunor_fuzz_coverage PRIVATE -O2)
endif()

# velunor_component(NAME name [DEPS targets...] [PRIVATE_DEPS targets...])
# Declares the library target velunor_<name> from the sources under src/,
# with its public headers under include/.
function(velunor_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(velunor_${name} ${sources})
  target_include_directories(velunor_${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(velunor_${name}
    PUBLIC velunor_options ${ARG_DEPS}
    PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# velunor_component_tests(name [DEPS targets...]): one GoogleTest binary from
# tests/*.cpp, registered with CTest test by test.
function(velunor_component_tests name)
  if(NOT VELUNOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(velunor_${name}_tests ${sources})
  target_include_directories(velunor_${name}_tests
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(velunor_${name}_tests
    PRIVATE velunor_${name} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(velunor_${name}_tests DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# velunor_component_bench(name [DEPS targets...]): one Google Benchmark
# binary from bench/*.cpp; built only with VELUNOR_BENCHMARKS.
function(velunor_component_bench name)
  if(NOT VELUNOR_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(velunor_${name}_bench ${sources})
  target_include_directories(velunor_${name}_bench
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(velunor_${name}_bench
    PRIVATE velunor_${name} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY VELUNOR_BENCHMARK_TARGETS velunor_${name}_bench)
endfunction()

# velunor_fuzz_target(name source [DEPS targets...]): one libFuzzer binary
# velunor_<name>_fuzz from a source defining LLVMFuzzerTestOneInput; built only
# with VELUNOR_FUZZ (the fuzz preset) and run by scripts/fuzz.
function(velunor_fuzz_target name source)
  if(NOT VELUNOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(velunor_${name}_fuzz ${source})
  target_link_libraries(velunor_${name}_fuzz PRIVATE ${ARG_DEPS} velunor_options
    velunor_fuzz_coverage ${VELUNOR_LIBFUZZER})
  target_link_options(velunor_${name}_fuzz PRIVATE -Wl,--wrap=__sanitizer_cov_trace_pc)
endfunction()
