# Packing a payload container and embedding it into a Windows executable.
include_guard(GLOBAL)

# tessaro_embed_payload(target payload_file): adds payload_file to target as the RCDATA
# resource "TESSARO_PAYLOAD", which the program reads in place (system/win32/payload_resource.h).
# The resource object is rebuilt whenever the payload file changes.
function(tessaro_embed_payload target payload_file)
  get_filename_component(payload_file ${payload_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload.res.o)
  file(GENERATE OUTPUT ${rc_file} CONTENT "TESSARO_PAYLOAD RCDATA \"${payload_file}\"\n")
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff -i ${rc_file} -o ${object}
    DEPENDS ${rc_file} ${payload_file}
    COMMENT "Embedding the payload ${payload_file} in ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()

# tessaro_pack_payload(target FILE file LIST list INPUTS files... UNINSTALLER target): the
# container FILE with the client's files that LIST names (INPUTS: the files it is made from) and
# that uninstaller, made by the custom target `target`.
function(tessaro_pack_payload target)
  cmake_parse_arguments(ARG "" "FILE;LIST;UNINSTALLER" "INPUTS" ${ARGN})
  add_custom_command(
    OUTPUT ${ARG_FILE}
    COMMAND ${TESSARO_HOST_BIN}/tessaro-pack create ${ARG_FILE} ${ARG_LIST}
            uninstaller $<TARGET_FILE:${ARG_UNINSTALLER}>
    DEPENDS ${ARG_LIST} ${ARG_INPUTS} ${ARG_UNINSTALLER} ${TESSARO_HOST_BIN}/tessaro-pack
    COMMENT "Packing ${ARG_FILE}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_FILE})
endfunction()
