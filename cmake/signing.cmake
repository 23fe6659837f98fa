# Optional Authenticode signing of the shipped executables. Unsigned unless a key is given:
# a certificate and its PEM key (TESSARO_SIGN_CERT, TESSARO_SIGN_KEY), a PKCS#12 file
# (TESSARO_SIGN_PKCS12), or a key on a token or in a key store through its PKCS#11 module
# (TESSARO_SIGN_PKCS11_MODULE, the key's pkcs11: URI in TESSARO_SIGN_KEY, the certificate in
# TESSARO_SIGN_CERT). Then every target handed to tessaro_sign_after_build is signed right
# after it is linked, so that whatever packs or copies it later takes the signed file; with
# TESSARO_SIGN_PAYLOAD the client's own programs and libraries are signed too, in copies.
include_guard(GLOBAL)

set(TESSARO_SIGN_CERT "" CACHE FILEPATH
    "Signing certificate (PEM or DER, with its chain); empty: the executables stay unsigned")
set(TESSARO_SIGN_KEY "" CACHE STRING
    "Private key of the signing certificate: a PEM file, or with TESSARO_SIGN_PKCS11_MODULE the key's pkcs11: URI")
set(TESSARO_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the signing certificate and its key")
set(TESSARO_SIGN_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the token or key store that holds the key")
set(TESSARO_SIGN_PASSPHRASE_ENV "" CACHE STRING
    "Name of the environment variable with the key's passphrase, the PKCS#12 password or the PIN (never the secret)")
set(TESSARO_SIGN_TIMESTAMP_URLS "" CACHE STRING
    "RFC 3161 time-stamp servers, tried in this order; empty: no time stamp")
set(TESSARO_SIGN_TOOL_OPTIONS "" CACHE STRING "Further options of osslsigncode, passed as they stand (a list)")
option(TESSARO_SIGN_PAYLOAD "Sign the client's unsigned programs and libraries too, in copies in the build folder" OFF)

set(tessaro_sign_script ${CMAKE_CURRENT_LIST_DIR}/../scripts/sign)
if(TESSARO_SIGN_CERT OR TESSARO_SIGN_KEY OR TESSARO_SIGN_PKCS12 OR TESSARO_SIGN_PKCS11_MODULE)
  set(tessaro_signing ON)
else()
  set(tessaro_signing OFF)
endif()

# tessaro_readable_file_fault(out_var setting): why the file that the setting names cannot be
# used, or nothing.
function(tessaro_readable_file_fault out_var setting)
  set(fault "")
  if(NOT ${setting})
    set(fault "${setting} is not set")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${${setting}} RESULT_VARIABLE unreadable OUTPUT_QUIET ERROR_QUIET)
    if(unreadable)
      set(fault "${setting} is ${${setting}}, which cannot be read")
    endif()
  endif()
  set(${out_var} "${fault}" PARENT_SCOPE)
endfunction()

# tessaro_opens_fault(out_var what file openssl_arguments...): whether openssl opens the key
# file with the passphrase (an empty one without a variable): a wrong one is found here, not
# at the end of the build.
function(tessaro_opens_fault out_var what file)
  if(TESSARO_SIGN_PASSPHRASE_ENV)
    set(passphrase env:${TESSARO_SIGN_PASSPHRASE_ENV})
  else()
    set(passphrase pass:)
  endif()
  execute_process(COMMAND openssl ${ARGN} -in ${file} -noout -passin ${passphrase}
                  RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET INPUT_FILE /dev/null)
  set(fault "")
  if(refused)
    set(fault "${what} ${file} cannot be opened with the passphrase that TESSARO_SIGN_PASSPHRASE_ENV names")
    if(NOT TESSARO_SIGN_PASSPHRASE_ENV)
      string(CONCAT fault "${what} ${file} cannot be opened without a passphrase, "
                          "and TESSARO_SIGN_PASSPHRASE_ENV names no variable with it")
    endif()
  endif()
  set(${out_var} "${fault}" PARENT_SCOPE)
endfunction()

# tessaro_signing_faults(out_var): what would make the signing at the end of the build fail,
# found when configuring: no key or two, a file that is not given or cannot be read, a
# passphrase that the build cannot have or that does not open the key, a time-stamp server
# that is no http(s) address.
function(tessaro_signing_faults out_var)
  set(faults)
  set(passphrase_set TRUE)
  if(TESSARO_SIGN_PASSPHRASE_ENV AND NOT DEFINED ENV{${TESSARO_SIGN_PASSPHRASE_ENV}})
    string(CONCAT fault "TESSARO_SIGN_PASSPHRASE_ENV names ${TESSARO_SIGN_PASSPHRASE_ENV} as the environment "
                        "variable with the key's passphrase, and it is not set")
    list(APPEND faults "${fault}")
    set(passphrase_set FALSE)
  endif()
  if(TESSARO_SIGN_PKCS12)
    if(TESSARO_SIGN_CERT OR TESSARO_SIGN_KEY OR TESSARO_SIGN_PKCS11_MODULE)
      string(CONCAT fault "TESSARO_SIGN_PKCS12 holds the certificate and the key: TESSARO_SIGN_CERT, "
                          "TESSARO_SIGN_KEY and TESSARO_SIGN_PKCS11_MODULE are not used with it")
      list(APPEND faults "${fault}")
    endif()
    tessaro_readable_file_fault(fault TESSARO_SIGN_PKCS12)
    if(NOT fault AND passphrase_set)
      tessaro_opens_fault(fault "The PKCS#12 file" ${TESSARO_SIGN_PKCS12} pkcs12 -nokeys)
    endif()
    list(APPEND faults ${fault})
  elseif(TESSARO_SIGN_PKCS11_MODULE)
    tessaro_readable_file_fault(fault TESSARO_SIGN_PKCS11_MODULE)
    list(APPEND faults ${fault})
    if(NOT TESSARO_SIGN_KEY MATCHES "^pkcs11:")
      list(APPEND faults "TESSARO_SIGN_KEY is \"${TESSARO_SIGN_KEY}\", not the pkcs11: URI of the key on the token")
    endif()
    if(NOT "-pkcs11cert" IN_LIST TESSARO_SIGN_TOOL_OPTIONS)
      tessaro_readable_file_fault(fault TESSARO_SIGN_CERT)
      list(APPEND faults ${fault})
    endif()
  else()
    foreach(setting TESSARO_SIGN_CERT TESSARO_SIGN_KEY)
      tessaro_readable_file_fault(fault ${setting})
      list(APPEND faults ${fault})
    endforeach()
    if(NOT TESSARO_SIGN_PASSPHRASE_ENV AND EXISTS "${TESSARO_SIGN_KEY}" AND NOT IS_DIRECTORY "${TESSARO_SIGN_KEY}")
      # Without a passphrase the signing tool would ask for one at the end of the build.
      file(STRINGS ${TESSARO_SIGN_KEY} encrypted REGEX "ENCRYPTED" LIMIT_COUNT 1)
      if(encrypted)
        string(CONCAT fault "TESSARO_SIGN_KEY is an encrypted key, and TESSARO_SIGN_PASSPHRASE_ENV names no "
                            "variable with its passphrase")
        list(APPEND faults "${fault}")
      endif()
    elseif(TESSARO_SIGN_PASSPHRASE_ENV AND passphrase_set AND EXISTS "${TESSARO_SIGN_KEY}"
           AND NOT IS_DIRECTORY "${TESSARO_SIGN_KEY}")
      tessaro_opens_fault(fault "The key" ${TESSARO_SIGN_KEY} pkey)
      list(APPEND faults ${fault})
    endif()
  endif()
  foreach(url IN LISTS TESSARO_SIGN_TIMESTAMP_URLS)
    if(NOT url MATCHES "^https?://.")
      list(APPEND faults "TESSARO_SIGN_TIMESTAMP_URLS holds \"${url}\", which is not an http:// or https:// address")
    endif()
  endforeach()
  set(${out_var} ${faults} PARENT_SCOPE)
endfunction()

if(tessaro_signing)
  tessaro_signing_faults(faults)
  foreach(fault IN LISTS faults)
    message(SEND_ERROR "Signing: ${fault}")
  endforeach()
  find_program(TESSARO_OSSLSIGNCODE osslsigncode REQUIRED)
endif()

# tessaro_sign_arguments(out_var): the arguments of scripts/sign for the configured key.
function(tessaro_sign_arguments out_var)
  if(TESSARO_SIGN_PKCS12)
    set(arguments --pkcs12 ${TESSARO_SIGN_PKCS12})
  elseif(TESSARO_SIGN_PKCS11_MODULE)
    # A PKCS#11 URI separates its attributes with semicolons, which would split a CMake list.
    string(REPLACE ";" "$<SEMICOLON>" key "${TESSARO_SIGN_KEY}")
    set(arguments --pkcs11-module ${TESSARO_SIGN_PKCS11_MODULE} --key ${key})
    if(TESSARO_SIGN_CERT)
      list(APPEND arguments --cert ${TESSARO_SIGN_CERT})
    endif()
  else()
    set(arguments --cert ${TESSARO_SIGN_CERT} --key ${TESSARO_SIGN_KEY})
  endif()
  if(TESSARO_SIGN_PASSPHRASE_ENV)
    list(APPEND arguments --passphrase-env ${TESSARO_SIGN_PASSPHRASE_ENV})
  endif()
  foreach(url IN LISTS TESSARO_SIGN_TIMESTAMP_URLS)
    list(APPEND arguments --timestamp-url ${url})
  endforeach()
  foreach(option IN LISTS TESSARO_SIGN_TOOL_OPTIONS)
    list(APPEND arguments --tool-option ${option})
  endforeach()
  set(${out_var} ${arguments} PARENT_SCOPE)
endfunction()

# tessaro_sign_after_build(target): signs the target's file after every link of it, when
# signing is configured; does nothing otherwise. The tool's output goes to
# signing-logs/<target>.log of the build folder.
function(tessaro_sign_after_build target)
  if(NOT tessaro_signing)
    return()
  endif()
  tessaro_sign_arguments(arguments)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${tessaro_sign_script} ${arguments} --log ${CMAKE_BINARY_DIR}/signing-logs/${target}.log
            $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
endfunction()

# tessaro_signed_payload_copies(target list_var inputs_var): with TESSARO_SIGN_PAYLOAD, a copy
# of the list's folder (the files of inputs_var and the list) in signed-client/ of the current
# build folder, the unsigned programs and libraries among them signed, made by the custom target
# `target`; list_var and inputs_var then name the copies. Never the release engineer's tree.
function(tessaro_signed_payload_copies target list_var inputs_var)
  if(NOT tessaro_signing OR NOT TESSARO_SIGN_PAYLOAD)
    return()
  endif()
  tessaro_sign_arguments(arguments)
  get_filename_component(folder ${${list_var}} DIRECTORY)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/signed-client)
  set(sources ${${inputs_var}} ${${list_var}})
  list(REMOVE_DUPLICATES sources)
  set(copies)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${folder} ${source})
    add_custom_command(OUTPUT ${copy}/${relative}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}/${relative}
      COMMAND ${tessaro_sign_script} ${arguments} --unsigned-only
              --log ${CMAKE_BINARY_DIR}/signing-logs/payload/${relative}.log ${copy}/${relative}
      DEPENDS ${source}
      COMMENT "Signing the payload's ${relative} if it is an unsigned program or library"
      VERBATIM)
    list(APPEND copies ${copy}/${relative})
  endforeach()
  # One target makes the copies, so that the containers packed from them never make one twice at once.
  add_custom_target(${target} DEPENDS ${copies})
  file(RELATIVE_PATH list_relative ${folder} ${${list_var}})
  set(${list_var} ${copy}/${list_relative} PARENT_SCOPE)
  set(${inputs_var} ${copies} PARENT_SCOPE)
endfunction()
