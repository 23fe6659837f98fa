# Optional Authenticode signing of the shipped executables. Unsigned unless
# TESSARO_SIGN_CERT is set; then every target handed to tessaro_sign_after_build is signed
# right after it is linked, so that whatever packs or copies it later takes the signed file.
include_guard(GLOBAL)

set(TESSARO_SIGN_CERT "" CACHE FILEPATH
    "Signing certificate (PEM or DER, with its chain); empty: the executables stay unsigned")
set(TESSARO_SIGN_KEY "" CACHE FILEPATH "Private key of the signing certificate")
set(TESSARO_SIGN_PASSPHRASE_ENV "" CACHE STRING
    "Name of the environment variable that holds the key's passphrase at build time (never the passphrase itself)")
set(TESSARO_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server; empty: no time stamp")

set(tessaro_sign_script ${CMAKE_CURRENT_LIST_DIR}/../scripts/sign)

# tessaro_signing_faults(out_var): what would make the signing at the end of the build fail,
# found when configuring: a certificate or key that is not given or cannot be read, and a
# passphrase that the build cannot have.
function(tessaro_signing_faults out_var)
  set(faults)
  foreach(setting TESSARO_SIGN_CERT TESSARO_SIGN_KEY)
    if(NOT ${setting})
      list(APPEND faults "${setting} is not set")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${${setting}} RESULT_VARIABLE unreadable
                    OUTPUT_QUIET ERROR_QUIET)
    if(unreadable)
      list(APPEND faults "${setting} is ${${setting}}, which cannot be read")
    endif()
  endforeach()
  if(TESSARO_SIGN_PASSPHRASE_ENV)
    if(NOT DEFINED ENV{${TESSARO_SIGN_PASSPHRASE_ENV}})
      list(APPEND faults "TESSARO_SIGN_PASSPHRASE_ENV names ${TESSARO_SIGN_PASSPHRASE_ENV} as the environment variable with the key's passphrase, and it is not set")
    endif()
  elseif(EXISTS "${TESSARO_SIGN_KEY}" AND NOT IS_DIRECTORY "${TESSARO_SIGN_KEY}")
    # Without a passphrase the signing tool would ask for one at the end of the build.
    file(STRINGS ${TESSARO_SIGN_KEY} encrypted REGEX "ENCRYPTED" LIMIT_COUNT 1)
    if(encrypted)
      list(APPEND faults "TESSARO_SIGN_KEY is an encrypted key, and TESSARO_SIGN_PASSPHRASE_ENV names no variable with its passphrase")
    endif()
  endif()
  set(${out_var} ${faults} PARENT_SCOPE)
endfunction()

if(TESSARO_SIGN_CERT OR TESSARO_SIGN_KEY)
  tessaro_signing_faults(faults)
  foreach(fault IN LISTS faults)
    message(SEND_ERROR "Signing: ${fault}")
  endforeach()
  find_program(TESSARO_OSSLSIGNCODE osslsigncode REQUIRED)
endif()

# tessaro_sign_after_build(target): signs the target's file after every link of it, when
# signing is configured; does nothing otherwise.
function(tessaro_sign_after_build target)
  if(NOT TESSARO_SIGN_CERT)
    return()
  endif()
  set(arguments --cert ${TESSARO_SIGN_CERT} --key ${TESSARO_SIGN_KEY})
  if(TESSARO_SIGN_PASSPHRASE_ENV)
    list(APPEND arguments --passphrase-env ${TESSARO_SIGN_PASSPHRASE_ENV})
  endif()
  if(TESSARO_SIGN_TIMESTAMP_URL)
    list(APPEND arguments --timestamp-url ${TESSARO_SIGN_TIMESTAMP_URL})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${tessaro_sign_script} ${arguments} $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
endfunction()
