# ryn_add_test(NAME SOURCES src... LIBS lib...)
# One test executable per call, one CTest entry per executable. Each writes its GoogleTest
# results as XML into ${RYN_TEST_RESULTS} so the test command can print one closing tally.
set(RYN_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${RYN_TEST_RESULTS})

function(ryn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ryn_platform_testing gtest_main gmock)
  # Natively the test fake of the platform seam replaces the product's (common/CMakeLists.txt).
  set_target_properties(${name} PROPERTIES RYN_TESTING_SEAM ON)
  if(WIN32)
    set(results "Z:${RYN_TEST_RESULTS}/${name}.xml")
  else()
    set(results "${RYN_TEST_RESULTS}/${name}.xml")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_OUTPUT=xml:${results}" TIMEOUT 900)
  if(WIN32)
    # Tests under Wine share one prefix and so one registry: they run one at a time.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_prefix)
  endif()
endfunction()
