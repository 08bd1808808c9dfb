# The WebView2 SDK of the Windows build: Microsoft's NuGet package, restored by scripts/setup.sh into
# build/webview2-sdk (never committed). Gives the target klmr_webview2 (header path) and
# KLMR_WEBVIEW2_LOADER (the x64 loader DLL shipped beside the executable).
file(READ "${PROJECT_SOURCE_DIR}/cmake/webview2/webview2.csproj" _wv2_project)
string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"([^\"]+)\"" _wv2_match "${_wv2_project}")
set(KLMR_WEBVIEW2_VERSION "${CMAKE_MATCH_1}")
set(KLMR_WEBVIEW2_SDK
    "${PROJECT_SOURCE_DIR}/build/webview2-sdk/microsoft.web.webview2/${KLMR_WEBVIEW2_VERSION}/build/native"
    CACHE PATH "The native folder of the Microsoft.Web.WebView2 package")
if(NOT EXISTS "${KLMR_WEBVIEW2_SDK}/include/WebView2.h")
  message(FATAL_ERROR "WebView2 SDK ${KLMR_WEBVIEW2_VERSION} not found in ${KLMR_WEBVIEW2_SDK}: run scripts/setup.sh")
endif()
set(KLMR_WEBVIEW2_LOADER "${KLMR_WEBVIEW2_SDK}/x64/WebView2Loader.dll")

add_library(klmr_webview2 INTERFACE)
# SYSTEM: the vendor's header is not held to our warning flags. Our shims come first.
target_include_directories(klmr_webview2 SYSTEM INTERFACE "${PROJECT_SOURCE_DIR}/src/platform/win32/webview2"
                                                           "${KLMR_WEBVIEW2_SDK}/include")

# Copies the loader next to a target's executable, where the launcher loads it from.
function(klmr_ship_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${KLMR_WEBVIEW2_LOADER}" "$<TARGET_FILE_DIR:${target}>"
    VERBATIM)
endfunction()
