# Project-wide compile settings and the helpers every component uses.

# What a program that includes the project's headers compiles with: the
# library configuration those headers are written against.
add_library(velunor_usage INTERFACE)
# Beast's string_view is Boost's own, which converts to and from
# std::string_view both ways; it needs no define (the old one only prints a
# deprecation note in every unit).
target_compile_definitions(velunor_usage INTERFACE BOOST_ASIO_NO_DEPRECATED)
# Clang 16 implements the conditionally trivial special members that
# libstdc++'s std::expected is written with, but its feature macro does not
# say so yet, and the header then declares nothing: the macro is set to what
# the compiler supports.
target_compile_options(velunor_usage INTERFACE
  "$<$<AND:$<CXX_COMPILER_ID:Clang>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,16>>:SHELL:-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined>")
# Clang 16 finds Beast's TLS teardown hook twice when Asio constrains its
# completion tokens with concepts (the friend declaration and the definition
# do not match); without the constraints there is one.
target_compile_definitions(velunor_usage INTERFACE $<$<CXX_COMPILER_ID:Clang>:BOOST_ASIO_DISABLE_CONCEPTS>)
# Clang 16's optimiser may keep the address of a thread-local variable across
# a coroutine's suspension, so a coroutine resumed on another thread goes on
# using the first thread's variable. Asio keeps its per-thread frame memory
# in such variables: the optimised program handed one thread's freed frames
# to another and corrupted the heap (the demo crashed in four runs of five).
# With this switch Asio reads them through the thread library's keys, whose
# calls are made again after every resumption.
target_compile_definitions(velunor_usage INTERFACE
  $<$<CXX_COMPILER_ID:Clang>:BOOST_ASIO_DISABLE_THREAD_KEYWORD_EXTENSION>)

# The project's own compile settings: warnings as errors, the sanitizers.
# Every target of the tree links them PRIVATE (the helpers below do), so a
# program that links a library of the project keeps its own warnings; only
# the sanitizers' link flags travel with an instrumented static library.
add_library(velunor_options INTERFACE)
target_link_libraries(velunor_options INTERFACE velunor_usage)
# Every build compiles with Clang 16 (a folder configured without a preset
# may take GCC 12). Clang's -Wshadow also rejects a parameter named like the
# member it fills and the names a neighbouring file of a combined unit declares, which
# GCC's local-only check, kept in the GCC builds, allows; a defaulted
# comparison that cannot be defined is deleted silently, as GCC does, and a
# derived class may declare an overload of a virtual of its base.
target_compile_options(velunor_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local;-Wno-interference-size>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-defaulted-function-deleted;-Wno-overloaded-virtual>)
# GCC 12 when it optimises reports inlined libstdc++ string and vector code
# as "may be used uninitialized", overlapping memcpy or out-of-bounds
# accesses (known false positives of its flow analysis in that release),
# a copy that only runs for more than eight units as one of a negative size
# where the JSON scanner's copy is inlined into a short string's fill, and
# a coroutine frame that Asio's frame allocator made and freed, once both
# are inlined into the coroutine's runner, as a delete that does not match
# its new (in the boundary's lifecycle and the session's recorder, among
# others). The optimised builds (and a ThreadSanitizer build, at -O1) drop
# those five; the sanitizer build, which CI runs, keeps them.
# (The test command's GCC check compiles the coroutines GCC reported on
# optimised, cmake/gcc-check/optimised, so that it fails without the fifth.)
target_compile_options(velunor_options INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<OR:$<NOT:$<CONFIG:Debug>>,$<BOOL:${VELUNOR_TSAN}>>>:-Wno-maybe-uninitialized;-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-mismatched-new-delete>)
# Under the sanitizers, AddressSanitizer's checks are calls into its runtime
# rather than inlined sequences: the same checks, in less code to compile.
# (The sanitizer preset compiles everything at -O0: with Clang, whose -Og is
# -O1, that halves the compile of a library unit and checks the same. It
# also leaves out debug information, whose line tables were a sixth of every
# unit's compile: UndefinedBehaviorSanitizer's reports carry their own file
# and line, AddressSanitizer's stack frames name their functions, and a
# folder configured with -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" shows lines too.)
if(VELUNOR_SANITIZE)
  target_compile_options(velunor_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:--param=asan-instrumentation-with-call-threshold=0>
    $<$<CXX_COMPILER_ID:Clang>:SHELL:-mllvm -asan-instrumentation-with-call-threshold=0>
    $<$<CXX_COMPILER_ID:Clang>:-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer-ignorelist.txt>)
  target_link_options(velunor_options INTERFACE -fsanitize=address,undefined)
endif()
# The optimised build compiles the code that runs a handful of times per
# dictation, and whose time is the calls it makes into libraries and the
# desktop (the generated wire types, the screens' models, the session's
# steps, the boundary's conversions, the client's requests, the service's
# HTTP and WebSocket stacks, the shell's libraries), at -O1, inlining only
# the calls whose inlining makes the code no larger (Clang's inliner at a
# threshold of 0). Measured unit by unit against -O1 with the inliner's
# usual threshold, side by side: the client's WebSocket unit 46 to 31 CPU
# seconds, the boundary's entries 52 to 36, a unit of the features' 40 to
# 36, of the boundary's shell half 27 to 24, the wire types 42 to 40, the
# platform's Linux unit (at -O3 before) 20 to 14. Without inlining the
# functions that are not declared inline (-fno-inline-functions, the wire
# types' option before), the features' and the shell half's units took more
# (49 and 32), as more functions are emitted. The recogniser, the audio,
# the JSON scanner and writer and the threads' runtime keep -O3.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VELUNOR_SANITIZE AND NOT VELUNOR_TSAN)
  # Two words, not one SHELL: option, since sources' own options (the wire
  # types' batches) take no SHELL: group; as CMake folds repeated options,
  # no other -mllvm option may reach these units in this build.
  set(velunor_cold_code_options -O1 $<$<CXX_COMPILER_ID:Clang>:-mllvm> $<$<CXX_COMPILER_ID:Clang>:-inline-threshold=0>)
else()
  set(velunor_cold_code_options)
endif()
# GCC collects garbage in its own heap each time that heap has doubled since
# the last collection, which in the large sanitizer units is a tenth of the
# compile. Collecting only once it has grown fivefold costs 10 to 18% less CPU
# for the same objects; the peak memory grows with it, by 3% in most large
# units and by a fifth in the largest (the boundary's value tests: 6.9 to
# 8.4 GB, for 373 to 307 CPU-s), which the memory pool below allows for.
target_compile_options(velunor_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:--param=ggc-min-expand=400>)
# Linking is a good part of a cold build: lld (when the machine has it)
# links the large sanitizer programs in a third of the CPU time of the
# default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELUNOR_HAS_LLD)
if(VELUNOR_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(VELUNOR_SANITIZE)
  # UndefinedBehaviorSanitizer keeps a record with pointers for every check,
  # millions in a test program: as a position-independent executable each
  # one is a relocation the loader applies, and a page it copies, at every
  # start of the program, which CTest does once per test. The test programs
  # are linked at a fixed address instead; the libraries stay
  # position-independent.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(VELUNOR_TSAN)
  # GCC warns that ThreadSanitizer does not model the fence in Asio's
  # executor reference count; scripts/tsan.supp names that one pattern.
  # (Its false mismatched-delete report is dropped with the optimised
  # builds' above.)
  target_compile_options(velunor_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  target_link_options(velunor_options INTERFACE -fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang links its ThreadSanitizer runtime into each program, where its
    # global operator new clashes with the counting one of the boundary's
    # allocation tests. Linked from the runtime's shared library instead, as
    # GCC's is, the program's own operator new is the one called.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-runtime-dir
      OUTPUT_VARIABLE velunor_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    target_link_options(velunor_options INTERFACE -shared-libsan LINKER:-rpath,${velunor_sanitizer_runtime_dir})
  endif()
endif()

if(VELUNOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELUNOR_FUZZ builds with Clang, whose instrumentation libFuzzer reads")
  endif()
  # Every unit records its edges and comparisons for libFuzzer; each fuzz
  # target links the engine.
  target_compile_options(velunor_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Most of a file's compile time goes to the headers and templates it shares
# with its neighbours (Asio and Beast, the coroutine runtime, the wire types,
# the test framework): compiling several files of one target as one unit does
# that work once, and emits each inline function and template instance the
# files share once instead of once per file (over a third of all the code a
# cold build generated). A source with options of its own is compiled alone.
# The sanitizer build (asan, which CI runs) compiles all of a target's
# sources as one unit (0), except the ten targets below, whose one unit took
# 1.7 to 2.8 GB (4 GB before UndefinedBehaviorSanitizer left the library
# headers' code unchecked, sanitizer-ignorelist.txt). The release build
# takes 16 files at a time with Clang 16: its largest unit took 1.4 GB, and
# the run command's and the package's programs 5% less CPU than in units of
# 8 (GCC 12 took up to 2.7 GB at -O3, still 2.4 GB in units of 8). The other
# optimised builds take 8 files at a time, which keeps every unit under
# 1.5 GB: the fuzz build, whose one unit a target took up to 2.5 GB at -O2 and whose
# line tables alone, not full debug information, keep its two largest
# generated sources under it (1,632 and 1,582 MiB with -g, 1,454 and 1,468
# MiB without); and the ThreadSanitizer build, at -O1 with line tables
# (GCC 12 took up to 4 GB in units of 32, still 2.4 GB in units of 8;
# Clang 16 up to 1,447 MiB). A build with GCC compiles 32 at a time. A
# developer's build folder may take smaller units (-DVELUNOR_UNITY_BATCH=8):
# an edit then recompiles fewer neighbours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND VELUNOR_SANITIZE AND NOT VELUNOR_FUZZ)
  set(velunor_default_unity_batch 0)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VELUNOR_SANITIZE
       AND NOT VELUNOR_TSAN AND NOT VELUNOR_FUZZ)
  set(velunor_default_unity_batch 16)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(velunor_default_unity_batch 8)
else()
  set(velunor_default_unity_batch 32)
endif()
set(VELUNOR_UNITY_BATCH ${velunor_default_unity_batch} CACHE STRING
  "Sources compiled together as one unit (0: all of a target's)")
# Where all of a target's sources are one unit (0), the targets whose one
# unit would take more than 1.5 GiB are compiled that many files at a time
# (<target> <files>): the fewest consecutive parts that each stay under it,
# measured with scripts/build-cost. A part parses and instantiates again
# what it shares with its neighbours: dividing these ten cost a cold
# sanitizer build 8% more CPU (2,432 to 2,628 CPU seconds), so the others
# stay whole.
set(velunor_divided_units
  velunor_features_tests 15
  velunor_ffi_values_tests 8
  VelunorPresentation_tests 21
  velunor_features 34
  velunor_ffi_shell_half 49
  velunor_client_tests 21
  velunor_protocol_tests 35
  VelunorCore_values_tests 17
  velunor_ffi_converters 23
  velunor_ffi 38)
# With GCC, the units of 32 of these libraries took 1.56 to 1.77 GiB (the
# features' screens, the boundary's screens; still 1,538 MiB in units of 16
# of the boundary's): they take fewer files at a time (<target> <files>).
set(velunor_gcc_smaller_units velunor_features 16 velunor_ffi 14)
# A test program's unit takes up to 1.5 GiB in the sanitizer, fuzz and
# ThreadSanitizer builds: Ninja runs no more of them at once than the
# machine's memory holds, whatever the job count.
if(VELUNOR_SANITIZE OR VELUNOR_TSAN)
  set(velunor_program_unit_mib 1536)
else()
  set(velunor_program_unit_mib 3072)
endif()
cmake_host_system_information(RESULT velunor_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR velunor_program_units "${velunor_memory_mib} / ${velunor_program_unit_mib}")
if(velunor_program_units LESS 1)
  set(velunor_program_units 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS velunor_program_units=${velunor_program_units})
# A sanitizer build's test program links in up to 1.5 GB (2.7 before the
# library headers' code went unchecked): no more links run at once than the
# machine's memory holds at 3 GiB each.
math(EXPR velunor_links "${velunor_memory_mib} / 3072")
if(velunor_links LESS 1)
  set(velunor_links 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS velunor_links=${velunor_links})
set(CMAKE_JOB_POOL_LINK velunor_links)
# Every unit of the sanitizer build parses the same standard library, Asio
# and (in the test programs) GoogleTest headers before its own, three to
# four CPU seconds a unit. The sanitizer build, which CI runs, parses them
# once into a precompiled header that every library and every program of
# the project reads instead (the same units took 13% less CPU with it):
# one for the libraries' position-independent code, one for the programs'
# (with the test framework), since Clang reads a precompiled header only
# into units built as it was. The release build, whose programs CI builds
# too, reads them the same way, its benchmarks among the programs: with it
# and the wire types' -O1 above, the programs CI builds took 2,027 instead
# of 2,170 CPU seconds, of which the wire types' unit saved about 35.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT VELUNOR_FUZZ AND NOT VELUNOR_TSAN
   AND (VELUNOR_TESTS OR NOT VELUNOR_SANITIZE))
  set(velunor_default_shared_pch ON)
else()
  set(velunor_default_shared_pch OFF)
endif()
option(VELUNOR_SHARED_PCH "Read the shared headers from one precompiled header in every unit"
  ${velunor_default_shared_pch})
set(velunor_shared_headers
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdlib>
  <deque> <expected> <functional> <future> <limits> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <string_view> <thread> <tuple> <type_traits>
  <utility> <variant> <vector>
  <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
  <boost/asio/post.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
  <boost/asio/use_awaitable.hpp>)
if(VELUNOR_SHARED_PCH)
  # GTK's compile flags name the threads and the x86-64 baseline's SSE
  # explicitly, which a precompiled header must have been made with too:
  # every unit names them, which changes no unit's code.
  target_compile_options(velunor_options INTERFACE -pthread -mfpmath=sse -msse -msse2)
endif()
# velunor_shared_pch(library|program): the target whose precompiled header
# the project's libraries or programs read.
function(velunor_shared_pch kind)
  set(name velunor_shared_pch_${kind})
  set(unit ${PROJECT_BINARY_DIR}/shared_pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "// The unit the shared precompiled header is made for.\n")
  add_library(${name} OBJECT ${unit})
  target_link_libraries(${name} PRIVATE velunor_options Boost::headers)
  set(headers ${velunor_shared_headers})
  if(kind STREQUAL "program")
    # Built as a program's units are (position-independent executable).
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
    if(VELUNOR_TESTS)
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# A library compiled in many combined units parses its own headers again in
# each of them: in the release build, when its core libraries were compiled
# 8 files at a time, the screens' library was 13 units, and its public
# headers alone took 14 CPU seconds to parse. The core libraries that gain
# most (velunor_component OWN_PCH) read the shared headers and their own
# public ones from a precompiled header of their own, made once, where they
# are compiled in 7 combined units or more (the screens' and the client's
# in the release build): in units of 8 the four took 609 instead of 779 CPU
# seconds. A library in fewer units (every one of the sanitizer build)
# reads the shared header, whose making is paid already. The boundary's
# own header, with every converter, took 1.5 GiB to make, more than any
# unit, for its 5 units of 16 files.
# The service's nine units gained 3 seconds from it; the protocol's headers
# name alike helpers in nested namespaces, which cannot all be seen at once.
set(velunor_own_pch_units 7)

# A target compiled in several combined units (a divided one of the
# sanitizer build, velunor_divided_units, or a library of the release build
# without a header of its own) parses in each unit the headers its files
# share: where it is four units or more, it reads the shared headers and
# those that two or more of its files include from a precompiled header of
# its own, made once (the boundary's value tests, 7 parts: 219 CPU seconds
# with the shared header, 137 with their own and 24 to make it, each part's
# memory less too; the release build's programs 1,594 instead of about 1,750
# CPU seconds with the boundary's, session's, service's, agent's and
# presentation's own). The protocol's sources name alike helpers in nested
# namespaces, which cannot all be seen at once: it keeps the shared header.
set(velunor_divided_pch_units 4)

# velunor_shared_includes(target sources out): the headers that two or more
# of the sources include, in the form a precompiled header includes them
# (one found beside the file that includes it by its path).
function(velunor_shared_includes target sources out)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(own_folders ${target} INCLUDE_DIRECTORIES)
  if(NOT own_folders)
    set(own_folders)
  endif()
  list(FILTER own_folders EXCLUDE REGEX "\\$<")
  set(seen)
  set(shared)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    if(NOT EXISTS ${source})
      continue()  # generated: its headers are read where it is compiled
    endif()
    get_filename_component(folder ${source} DIRECTORY)
    file(STRINGS ${source} lines REGEX "^#include [\"<][^\">]+[\">]")
    set(own)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include ([\"<])([^\">]+)[\">].*" "\\1\\2" include "${line}")
      string(SUBSTRING "${include}" 0 1 quote)
      string(SUBSTRING "${include}" 1 -1 name)
      if(NOT name MATCHES "(\\.h|\\.hpp|^[a-z_]+)$")
        continue()
      endif()
      set(header)
      if(quote STREQUAL "\"")
        # Found as the compiler finds it: beside the file, then in the
        # target's own include folders; else (generated, or a library's)
        # by the same name through the include path.
        foreach(place ${folder} ${own_folders})
          if(EXISTS ${place}/${name})
            get_filename_component(header ${place}/${name} ABSOLUTE)
            break()
          endif()
        endforeach()
        if(NOT header)
          set(header "\"${name}\"")
        endif()
      else()
        set(header "<${name}>")
      endif()
      list(APPEND own ${header})
    endforeach()
    list(REMOVE_DUPLICATES own)
    foreach(header IN LISTS own)
      if(header IN_LIST seen)
        list(APPEND shared ${header})
      else()
        list(APPEND seen ${header})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES shared)
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# velunor_divided_pch(target batch library|program): the precompiled header
# of a target compiled in combined units: its own where they are that many
# and its files share headers, else the shared one.
function(velunor_divided_pch target batch kind)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(combined)
  foreach(source IN LISTS sources)
    # A file compiled apart or in a batch of its own (velunor_batch) is
    # left out: its headers may need its own include folders.
    set(apart OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
                     INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(apart ON)
      endif()
    endforeach()
    if(NOT apart)
      list(APPEND combined ${source})
    endif()
  endforeach()
  list(LENGTH combined count)
  math(EXPR units "(${count} + ${batch} - 1) / ${batch}")
  set(common)
  if(units GREATER_EQUAL velunor_divided_pch_units)
    velunor_shared_includes(${target} "${combined}" common)
  endif()
  if(common)
    set(headers ${velunor_shared_headers})
    if(kind STREQUAL "program" AND VELUNOR_TESTS)
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    # CMake gives the precompiled header's list (cmake_pch.hxx) the time of
    # a header it names, so when a change adds or drops a header of the
    # list an incremental build would not make the precompiled header
    # again, and every unit would refuse it ("has been modified since the
    # precompiled header was built"). The list written again only when it
    # changes, as a header the precompiled header reads, makes it again.
    string(JOIN "\n// " listed ${headers} ${common})
    set(list_header ${CMAKE_CURRENT_BINARY_DIR}/precompiled_lists/${target}.hpp)
    file(CONFIGURE OUTPUT ${list_header} CONTENT "#pragma once\n// @listed@\n" @ONLY)
    target_precompile_headers(${target} PRIVATE ${headers} ${common} ${list_header})
  else()
    target_precompile_headers(${target} REUSE_FROM velunor_shared_pch_${kind})
  endif()
endfunction()

# velunor_unity_batches(target [OWN_HEADERS headers...]): compiles the
# target's sources a few at a time as one unit, reading the shared headers
# precompiled (a library's OWN_HEADERS with them, when it has that many
# units).
function(velunor_unity_batches target)
  cmake_parse_arguments(ARG "" "" "OWN_HEADERS" ${ARGN})
  set(batch ${VELUNOR_UNITY_BATCH})
  set(divided OFF)
  list(FIND velunor_divided_units ${target} at)
  if(batch EQUAL 0 AND at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET velunor_divided_units ${at} batch)
    set(divided ON)
  endif()
  list(FIND velunor_gcc_smaller_units ${target} at)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND batch EQUAL 32 AND at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET velunor_gcc_smaller_units ${at} batch)
  endif()
  if(VELUNOR_SHARED_PCH)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(kind program)
    else()
      set(kind library)
    endif()
    set(units 1)
    if(ARG_OWN_HEADERS AND VELUNOR_UNITY_TESTS AND batch GREATER 0)
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      list(LENGTH sources count)
      math(EXPR units "(${count} + ${batch} - 1) / ${batch}")
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC's check (scripts/lib/gcc-check.bash) reads only the shared
      # header precompiled: a target's own, made in full by GCC, cost more
      # than it saved its units (the boundary's took 49 CPU seconds and
      # 2.5 GB), where the shared one took the check from 522 to 477.
      target_precompile_headers(${target} REUSE_FROM velunor_shared_pch_${kind})
    elseif(units GREATER_EQUAL velunor_own_pch_units)
      target_precompile_headers(${target} PRIVATE ${velunor_shared_headers} ${ARG_OWN_HEADERS})
    elseif(batch GREATER 0 AND VELUNOR_UNITY_TESTS AND NOT target STREQUAL "velunor_protocol")
      # Chosen once the folder has given the target all its sources.
      cmake_language(EVAL CODE "cmake_language(DEFER CALL velunor_divided_pch [[${target}]] ${batch} ${kind})")
    else()
      target_precompile_headers(${target} REUSE_FROM velunor_shared_pch_${kind})
    endif()
  endif()
  if(VELUNOR_UNITY_TESTS)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE velunor_program_units)
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A file's local types live in its anonymous namespace; inside a combined
    # unit they are no longer in the main file, which is all this warning
    # checks.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# velunor_batch(target name [OPTIONS options...] [INCLUDE_DIRECTORIES dirs...]
#               SOURCES sources...): compiles the sources of `target` together
# as one unit with options or include folders of their own. The combined
# units above leave out every source that has either; sources that share
# them still share the work of their headers and templates when they are
# compiled together. The target may be one of another folder, whose
# sources' properties are then set there.
function(velunor_batch target name)
  cmake_parse_arguments(ARG "" "" "OPTIONS;INCLUDE_DIRECTORIES;SOURCES" ${ARGN})
  set(text "// Generated by CMake: sources compiled together as one unit.\n")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    string(APPEND text "#include \"${path}\"\n")
  endforeach()
  set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${name}.cpp)
  file(CONFIGURE OUTPUT ${batch} CONTENT "${text}")
  set_source_files_properties(${ARG_SOURCES} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  list(APPEND ARG_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${ARG_OPTIONS}")
  if(ARG_OPTIONS MATCHES "sanitize")
    # Built unlike the shared precompiled header, which it cannot read.
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(ARG_INCLUDE_DIRECTORIES)
    set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES
      INCLUDE_DIRECTORIES "${ARG_INCLUDE_DIRECTORIES}")
  endif()
  target_sources(${target} PRIVATE ${batch})
endfunction()

# velunor_component(NAME name [OWN_PCH] [DEPS targets...] [PRIVATE_DEPS targets...])
# Declares the library target velunor_<name> from the sources under src/,
# with its public headers under include/; with OWN_PCH, those headers are
# precompiled with the shared ones where the library is compiled in many
# units (velunor_unity_batches).
function(velunor_component name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(velunor_${name} ${sources})
  set(own_headers)
  if(ARG_OWN_PCH)
    file(GLOB_RECURSE own_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp)
  endif()
  velunor_unity_batches(velunor_${name} OWN_HEADERS ${own_headers})
  # The library's case types (OneOf) have their members compiled in
  # case_members.cpp (or in one per folder, where a single one would take
  # more than a unit's memory), which must stay a unit of its own: combined
  # with others it would compile them again for every case list its
  # neighbours use.
  file(GLOB_RECURSE case_members CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/case_members.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*/case_members.cpp)
  if(case_members)
    set_source_files_properties(${case_members} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_include_directories(velunor_${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(velunor_${name}
    PRIVATE velunor_options
    PUBLIC velunor_usage ${ARG_DEPS}
    PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# One executable velunor_<name>_<kind> from the component's <folder>/*.cpp
# (less the paths that match EXCLUDE), linked with the component, extra DEPS
# and the framework libraries; sets <out> in the caller to the target, or to
# "" when the folder has no sources.
function(velunor_component_executable name kind folder out)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS;FRAMEWORK" ${ARGN})
  set(${out} "" PARENT_SCOPE)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  set(target velunor_${name}_${kind})
  add_executable(${target} ${sources})
  target_include_directories(${target}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target}
    PRIVATE velunor_options velunor_${name} ${ARG_DEPS} ${ARG_FRAMEWORK})
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# velunor_component_tests(name [EXCLUDE regex] [DEPS targets...]): one GoogleTest binary from
# tests/*.cpp, registered with CTest shard by shard.
# ENVIRONMENT: variables every shard of the program runs with.
function(velunor_component_tests name)
  if(NOT VELUNOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  velunor_component_executable(${name} tests tests target ${ARG_UNPARSED_ARGUMENTS}
    FRAMEWORK GTest::gtest GTest::gmock GTest::gtest_main)
  if(target)
    # Test code is compiled unoptimised in the sanitizer build: it halves the
    # compile time of the many table-driven files, and the tests stay fast.
    if(VELUNOR_SANITIZE)
      target_compile_options(${target} PRIVATE -O0)
    endif()
    velunor_unity_batches(${target})
    velunor_test_shards(${target} ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
endfunction()

# velunor_test_shards(target): registers a GoogleTest program with CTest, a
# test per shard of about a hundred of its tests; the shards are found when
# CTest runs, from the program's own list. Pick tests by name with
# GoogleTest's filter in the environment (GTEST_FILTER='Json*'): each shard
# then runs its part of the matching tests.
# ENVIRONMENT adds variables of the program's own to every shard.
set(VELUNOR_TEST_SHARDS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VelunorTestShards.cmake)
function(velunor_test_shards target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(shard_environment)
  foreach(variable IN LISTS ARG_ENVIRONMENT)
    string(APPEND shard_environment ";${variable}")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
"set(velunor_shard_target [==[${target}]==])
set(velunor_shard_program [==[$<TARGET_FILE:${target}>]==])
set(velunor_shard_size 100)
set(velunor_shard_environment [==[${shard_environment}]==])
include([==[${VELUNOR_TEST_SHARDS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# velunor_component_bench(name [DEPS targets...]): one Google Benchmark
# binary from bench/*.cpp; built only with VELUNOR_BENCHMARKS.
function(velunor_component_bench name)
  if(NOT VELUNOR_BENCHMARKS)
    return()
  endif()
  velunor_component_executable(${name} bench bench target ${ARGN}
    FRAMEWORK benchmark::benchmark benchmark::benchmark_main)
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
  target_link_libraries(velunor_${name}_fuzz PRIVATE velunor_options ${ARG_DEPS})
  target_link_options(velunor_${name}_fuzz PRIVATE -fsanitize=fuzzer)
endfunction()

# velunor_wayland_protocol(TARGET XML...): a static library of the client
# code wayland-scanner writes for each protocol file, with its headers
# ("<file name>-client.h") on the library's include path. The scanner's C
# is compiled as C: its interface definitions rely on C's linkage.
function(velunor_wayland_protocol target)
  find_program(VELUNOR_WAYLAND_SCANNER wayland-scanner REQUIRED)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${folder})
  set(sources)
  foreach(xml IN LISTS ARGN)
    get_filename_component(stem ${xml} NAME_WE)
    add_custom_command(OUTPUT ${folder}/${stem}-client.h ${folder}/${stem}-protocol.c
      COMMAND ${VELUNOR_WAYLAND_SCANNER} client-header ${xml} ${folder}/${stem}-client.h
      COMMAND ${VELUNOR_WAYLAND_SCANNER} private-code ${xml} ${folder}/${stem}-protocol.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND sources ${folder}/${stem}-client.h ${folder}/${stem}-protocol.c)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${folder})
  pkg_check_modules(VELUNOR_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
  target_link_libraries(${target} PUBLIC PkgConfig::VELUNOR_WAYLAND_CLIENT)
endfunction()
