# Helpers shared by the CMakeLists of the subsystems.

# tessaro_add_optional_subdirectory(dir): adds dir when it holds a CMakeLists.txt.
macro(tessaro_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# tessaro_add_host_test(name sources... LIBS libs...): a GoogleTest program of the host build.
function(tessaro_add_host_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
