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

if(TESSARO_SIGN_CERT)
  if(NOT TESSARO_SIGN_KEY)
    message(FATAL_ERROR "TESSARO_SIGN_CERT is set but TESSARO_SIGN_KEY is not")
  endif()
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
