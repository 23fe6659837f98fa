# The setup executable: the Windows entry point, the logic, the adapter and the resources.

include(${CMAKE_CURRENT_LIST_DIR}/payload.cmake OPTIONAL)

if(CMAKE_CROSSCOMPILING)
  set(TESSARO_HOST_BIN ${PROJECT_SOURCE_DIR}/build/host/bin CACHE PATH "Host tools built by the host preset")

  # The icon file, drawn by the host tool at build time.
  set(TESSARO_ICON_FILE ${PROJECT_BINARY_DIR}/resources/tessaro.ico)
  add_custom_command(
    OUTPUT ${TESSARO_ICON_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/resources
    COMMAND ${TESSARO_HOST_BIN}/tessaro-icon ${TESSARO_ICON_FILE}
    DEPENDS ${TESSARO_HOST_BIN}/tessaro-icon
    COMMENT "Drawing the setup's icon"
    VERBATIM)

  # The resource script with the build's version and copyright, which the configure-time
  # check (build_settings.cmake) keeps free of anything that would need escaping.
  set(TESSARO_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/resources)
  configure_file(${PROJECT_SOURCE_DIR}/resources/setup.rc.in ${PROJECT_BINARY_DIR}/resources/setup.rc @ONLY)
  set_source_files_properties(${PROJECT_BINARY_DIR}/resources/setup.rc PROPERTIES
    OBJECT_DEPENDS "${TESSARO_ICON_FILE};${PROJECT_SOURCE_DIR}/resources/setup.manifest")
  # The executables with the Wine test adapter carry the same resources marked as a special build.
  add_library(tessaro_setup_resources OBJECT ${PROJECT_BINARY_DIR}/resources/setup.rc)
  add_library(tessaro_setup_resources_wine_test OBJECT ${PROJECT_BINARY_DIR}/resources/setup.rc)
  target_compile_definitions(tessaro_setup_resources_wine_test PRIVATE TESSARO_WINE_TEST_BUILD)
  # windres takes none of the compiler warning options the project adds for C++.
  set_property(TARGET tessaro_setup_resources tessaro_setup_resources_wine_test PROPERTY COMPILE_OPTIONS "")
endif()

# tessaro_add_setup_executable(target OUTPUT_NAME name [PAYLOAD file] [ADAPTER library]
#                              [DEFINITIONS ...])
# A GUI program with the Unicode entry point. PAYLOAD embeds that payload container;
# without it the program carries none (the uninstaller). ADAPTER is the adapter library to
# link (default tessaro_win32); with the Wine test adapter the version block names the
# program a special build. DEFINITIONS are compile definitions of the entry point.
function(tessaro_add_setup_executable target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;PAYLOAD;ADAPTER" "DEFINITIONS" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    message(FATAL_ERROR "tessaro_add_setup_executable(${target}): OUTPUT_NAME is required")
  endif()
  if(NOT ARG_ADAPTER)
    set(ARG_ADAPTER tessaro_win32)
  endif()

  add_executable(${target} WIN32 ${PROJECT_SOURCE_DIR}/src/entry/windows_main.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                                               ${ARG_DEFINITIONS})
  # -s: no symbols and no debug sections of the static runtime libraries in what we ship
  # (about 900 KB of the setup, and again in the uninstaller that its payload carries).
  # --file-alignment: sections lie in the file as in memory, so the loader can map the image
  # (and the payload in it) instead of copying it into private memory.
  target_link_options(${target} PRIVATE -municode -s -Wl,--file-alignment=4096)
  if(ARG_ADAPTER STREQUAL "tessaro_win32_wine_fallback")
    set(resources tessaro_setup_resources_wine_test)
  else()
    set(resources tessaro_setup_resources)
  endif()
  target_link_libraries(${target} PRIVATE tessaro_entry_run ${ARG_ADAPTER} ${resources})
  if(ARG_PAYLOAD)
    target_compile_definitions(${target} PRIVATE TESSARO_EMBEDDED_PAYLOAD)
    tessaro_embed_payload(${target} ${ARG_PAYLOAD})
  endif()
endfunction()
