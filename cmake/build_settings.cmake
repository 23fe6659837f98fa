# The build settings whose texts go into generated code (product.h) and into the resource
# script are checked when the build is configured, by the setup's own rules: a small host
# program built here from src/version, so that the check and the setup cannot drift apart.
# A refused value ends the configuration with the checker's reason.

function(tessaro_build_setting_checker out_var)
  if(CMAKE_CROSSCOMPILING)
    # The checker runs here, on the build machine: the cross compiler cannot make it.
    find_program(TESSARO_HOST_CXX NAMES g++ c++ REQUIRED)
    set(compiler ${TESSARO_HOST_CXX})
  else()
    set(compiler ${CMAKE_CXX_COMPILER})
  endif()
  set(folder ${PROJECT_SOURCE_DIR}/tools/build_setting)
  set(sources ${folder}/main.cpp ${folder}/build_setting.cpp ${PROJECT_SOURCE_DIR}/src/version/version.cpp)
  set(inputs ${sources} ${folder}/build_setting.h ${PROJECT_SOURCE_DIR}/src/version/version.h)
  set(checker ${CMAKE_BINARY_DIR}/build-setting-check/tessaro-check-setting)
  set(stale FALSE)
  foreach(input IN LISTS inputs)
    if(NOT EXISTS ${checker} OR ${input} IS_NEWER_THAN ${checker})
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/build-setting-check)
    execute_process(COMMAND ${compiler} -std=c++23 -O1 -I${PROJECT_SOURCE_DIR}/src ${sources} -o ${checker}
                    RESULT_VARIABLE failed ERROR_VARIABLE errors)
    if(failed)
      message(FATAL_ERROR "The build-setting check could not be built with ${compiler}:\n${errors}")
    endif()
  endif()
  set(${out_var} ${checker} PARENT_SCOPE)
endfunction()

# tessaro_check_build_setting(text|version NAME): refuses the value of the variable NAME.
# For a version it sets NAME_BLOCK to the four numbers of the version block ("2,3,1,0").
function(tessaro_check_build_setting kind name checker)
  # The value goes through a file: a command line would split it at semicolons.
  set(value_file ${CMAKE_BINARY_DIR}/build-setting-check/${name}.value)
  file(WRITE ${value_file} "${${name}}")
  execute_process(COMMAND ${checker} ${kind} ${name} ${value_file}
                  RESULT_VARIABLE refused OUTPUT_VARIABLE block ERROR_VARIABLE reason
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(refused)
    message(FATAL_ERROR "${reason}")
  endif()
  if(kind STREQUAL "version")
    set(${name}_BLOCK ${block} PARENT_SCOPE)
  endif()
endfunction()

tessaro_build_setting_checker(tessaro_checker)
tessaro_check_build_setting(version TESSARO_SETUP_VERSION ${tessaro_checker})
tessaro_check_build_setting(text TESSARO_LEGAL_COPYRIGHT ${tessaro_checker})
