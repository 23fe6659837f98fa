# The payload list of a client build is checked when the build is configured, by the packer
# itself (`tessaro-pack check`, the rules of `tessaro-pack create`): a fault in the list stops
# the configuration in seconds, each fault on a line of its own, before anything is compiled
# or compressed.
include_guard(GLOBAL)

# tessaro_check_payload_list(list_file [ROLE PATH]...): the ROLE PATH pairs are the entries
# that the build packs after the list's own; their files are made later.
function(tessaro_check_payload_list list_file)
  set(packer ${TESSARO_HOST_BIN}/tessaro-pack)
  if(NOT EXISTS ${packer})
    message(FATAL_ERROR "The payload list is checked by the packer ${packer}, which is not built yet: "
                        "build the host tools that TESSARO_HOST_BIN names first")
  endif()
  if(EXISTS ${list_file})
    # An edited list is checked again before the next build packs it.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  endif()
  execute_process(COMMAND ${packer} check ${list_file} ${ARGN}
                  RESULT_VARIABLE refused ERROR_VARIABLE faults ERROR_STRIP_TRAILING_WHITESPACE)
  if(refused)
    # Indented lines are printed as they stand; CMake would rewrap the others.
    string(REPLACE "\n" "\n  " faults "${faults}")
    message(SEND_ERROR "TESSARO_PAYLOAD_LIST ${list_file} is not accepted:\n  ${faults}")
  endif()
endfunction()
