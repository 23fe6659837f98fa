# Helpers shared by the CMakeLists of the subsystems.

# The test programs whose tests start threads, for the tsan preset to build.
if(NOT TARGET threaded_tests)
  add_custom_target(threaded_tests)
endif()

# tessaro_add_host_test(name [THREADS] SOURCES ... LIBS ...): a GoogleTest program of the host
# build, with the precompiled header of host_test_pch (tests/CMakeLists.txt). THREADS marks a
# program whose tests start threads (calls on threads, the staging pipeline, the simulation's
# threads): its tests carry the label "threads", which the tsan preset runs, and threaded_tests
# builds it.
function(tessaro_add_host_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM host_test_pch)
  if(ARG_THREADS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)
    add_dependencies(threaded_tests ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
