# The player's download: Kalmirova-<version>-win64.zip with the launcher, the WebView2 loader it
# loads, the licences of what is built in and, when the publisher provides one, the Flash projector.
# Made by the "package" target of the windows preset. Test programs and stand-ins have no install rule,
# so they never reach it.
set(KLMR_FLASH_PROJECTOR "" CACHE FILEPATH "A Flash projector shipped as FlashPlayer.exe beside the launcher")

set(_notices ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(_wv2_dir "")
if(DEFINED KLMR_WEBVIEW2_SDK)
  get_filename_component(_wv2_dir "${KLMR_WEBVIEW2_SDK}/../.." ABSOLUTE)  # the package's root
endif()
add_custom_command(
  OUTPUT ${_notices}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/third-party-notices.sh ${_notices} ${_wv2_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/third-party-notices.sh
  COMMENT "Writing the third-party notices"
  VERBATIM)
add_custom_target(klmr_notices ALL DEPENDS ${_notices})

install(TARGETS Kalmirova RUNTIME DESTINATION .)
install(FILES ${_notices} DESTINATION .)
if(DEFINED KLMR_WEBVIEW2_LOADER)
  install(FILES ${KLMR_WEBVIEW2_LOADER} DESTINATION .)
endif()
if(KLMR_FLASH_PROJECTOR)
  install(FILES ${KLMR_FLASH_PROJECTOR} DESTINATION . RENAME FlashPlayer.exe)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Kalmirova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Kalmirova-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
