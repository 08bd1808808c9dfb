# The publisher's key of signed self-updates (KLMR_UPDATE_PUBLIC_KEY): empty, or "ecdsa-p256:" and
# the base64 of the 65-byte uncompressed P-256 point (0x04, X, Y) that `updatesign keygen` prints.
# A value of any other shape stops the configuration: a launcher must never be built believing it
# checks signatures while it cannot. (Whether the point lies on the curve is checked by the launcher
# itself, which then refuses every update.)
#   include(cmake/update_key.cmake)   in the build, checks KLMR_UPDATE_PUBLIC_KEY
#   cmake -DKLMR_UPDATE_PUBLIC_KEY=... -P cmake/update_key.cmake   the same check alone
function(klmr_check_update_key value)
  if(value STREQUAL "")
    return()
  endif()
  if(NOT value MATCHES "^([^:]*):")
    message(FATAL_ERROR "KLMR_UPDATE_PUBLIC_KEY must be \"ecdsa-p256:<base64 key>\" (as updatesign keygen prints it)")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL "ecdsa-p256")
    message(FATAL_ERROR "KLMR_UPDATE_PUBLIC_KEY: unknown signature algorithm \"${CMAKE_MATCH_1}\" (known: ecdsa-p256)")
  endif()
  # 65 bytes: "B" for the leading 0x04, 86 more symbols, "=" (the last symbol's low bits are zero).
  if(NOT value MATCHES "^ecdsa-p256:B[A-P][A-Za-z0-9+/]*[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "KLMR_UPDATE_PUBLIC_KEY: the key is not the base64 of a 65-byte uncompressed P-256 point")
  endif()
  string(LENGTH "${value}" _length)
  if(NOT _length EQUAL 99)  # "ecdsa-p256:" and 88 symbols
    message(FATAL_ERROR "KLMR_UPDATE_PUBLIC_KEY: the key is not the base64 of a 65-byte uncompressed P-256 point")
  endif()
endfunction()

klmr_check_update_key("${KLMR_UPDATE_PUBLIC_KEY}")
