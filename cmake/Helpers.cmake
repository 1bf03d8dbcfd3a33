# scanhost_add_gtest(NAME SOURCES... LIBS...): a GoogleTest program registered with CTest.
function(scanhost_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SCANHOST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# scanhost_add_fuzzer(NAME SOURCES... LIBS...): a libFuzzer target, built only
# with SCANHOST_FUZZ, as part of the `fuzzers` target. Its seed corpus lives in
# tests/fuzz/corpus/NAME; scripts/fuzz.sh runs every target for a bounded time.
function(scanhost_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT SCANHOST_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers ${name})
endfunction()

# scanhost_add_benchmark(NAME SOURCES... LIBS...): a Google Benchmark program (not a test).
function(scanhost_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT SCANHOST_BENCH OR SCANHOST_FUZZ)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
