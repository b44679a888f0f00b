# Read by CTest as it loads a folder's tests, never by a configure: one test
# per shard of a GoogleTest program, GoogleTest's own sharding splitting the
# program's tests among them. A process per test cost more than most tests
# (the sanitizers' start and the program's static set-up, thousands of
# times); a process per shard keeps the runs parallel and a failure's output
# short. Set before the include: velunor_shard_target, velunor_shard_program
# and velunor_shard_size (tests per shard); velunor_shard_environment, the
# program's own variables, may be empty.
if(NOT EXISTS "${velunor_shard_program}")
  # Named as GoogleTest's own discovery names a program that is not built.
  add_test("${velunor_shard_target}_NOT_BUILT" "${velunor_shard_target}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${velunor_shard_program}" --gtest_list_tests
  OUTPUT_VARIABLE velunor_listing RESULT_VARIABLE velunor_listed TIMEOUT 60)
if(NOT velunor_listed EQUAL 0)
  # The whole program as one test, which fails and shows why.
  add_test("${velunor_shard_target}" "${velunor_shard_program}")
  return()
endif()
string(REPLACE ";" "," velunor_listing "${velunor_listing}")
string(REGEX MATCHALL "\n  [^\n]+" velunor_tests "\n${velunor_listing}")
list(FILTER velunor_tests EXCLUDE REGEX "^\n  DISABLED_")
list(LENGTH velunor_tests velunor_count)
math(EXPR velunor_shards "(${velunor_count} + ${velunor_shard_size} - 1) / ${velunor_shard_size}")
if(velunor_shards LESS 1)
  set(velunor_shards 1)
endif()
math(EXPR velunor_last "${velunor_shards} - 1")
if(NOT DEFINED velunor_shard_environment)
  set(velunor_shard_environment "")
endif()
foreach(velunor_index RANGE ${velunor_last})
  set(velunor_name "${velunor_shard_target}.${velunor_index}")
  add_test("${velunor_name}" "${velunor_shard_program}")
  set_tests_properties("${velunor_name}" PROPERTIES
    ENVIRONMENT "GTEST_TOTAL_SHARDS=${velunor_shards};GTEST_SHARD_INDEX=${velunor_index}${velunor_shard_environment}"
    TIMEOUT 600)
endforeach()
