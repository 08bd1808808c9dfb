# Builds the page (ui/) with Vite into the build folder and compiles its files into the program.
# The generated source lists every file with its bytes pulled in by the assembler (.incbin), so the page
# costs nothing at start-up and needs no extra build tool.
set(KLMR_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(KLMR_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(KLMR_PAGE_SOURCE ${CMAKE_BINARY_DIR}/generated/page_files.cpp)

find_program(KLMR_NPM npm REQUIRED)
find_program(KLMR_NODE node REQUIRED)
file(GLOB_RECURSE KLMR_UI_INPUTS CONFIGURE_DEPENDS
  ${KLMR_UI_DIR}/src/* ${KLMR_UI_DIR}/public/*)
list(APPEND KLMR_UI_INPUTS ${KLMR_UI_DIR}/index.html ${KLMR_UI_DIR}/vite.config.js ${KLMR_UI_DIR}/package.json)

set(KLMR_EMBED_DIR ${CMAKE_CURRENT_LIST_DIR})
# Rebuilds the page when the domain setting changes.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/service_domain.txt CONTENT "${KLMR_PAGE_DOMAIN}\n")

# The page is built with the packages scripts/setup.sh installs into ui/node_modules; checked when
# configuring and again before each page build (they may be removed in between).
set(KLMR_VITE ${KLMR_UI_DIR}/node_modules/.bin/vite)
set(VITE ${KLMR_VITE})
include(${KLMR_EMBED_DIR}/check_tools.cmake)
unset(VITE)

# Called from the folder of the target that compiles the generated source (a custom command's output
# belongs to the targets of its own folder).
function(klmr_page_library name)
add_custom_command(
  OUTPUT ${KLMR_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DVITE=${KLMR_VITE} -P ${KLMR_EMBED_DIR}/check_tools.cmake
  COMMAND ${CMAKE_COMMAND} -E env KLMR_SERVICE_DOMAIN=${KLMR_PAGE_DOMAIN}
          ${KLMR_NPM} --prefix ${KLMR_UI_DIR} run --silent build -- --outDir ${KLMR_UI_DIST} --emptyOutDir
          --logLevel warn
  COMMAND ${KLMR_NODE} ${KLMR_EMBED_DIR}/compress.mjs ${KLMR_UI_DIST}
  COMMAND ${CMAKE_COMMAND} -DDIST=${KLMR_UI_DIST} -DOUT=${KLMR_PAGE_SOURCE} -DPE=${WIN32}
          -P ${KLMR_EMBED_DIR}/generate.cmake
  DEPENDS ${KLMR_UI_INPUTS} ${KLMR_EMBED_DIR}/generate.cmake ${KLMR_EMBED_DIR}/compress.mjs ${KLMR_EMBED_DIR}/check_tools.cmake
          ${CMAKE_BINARY_DIR}/generated/service_domain.txt
  COMMENT "Building the page and embedding it"
  VERBATIM)
add_library(${name} STATIC ${KLMR_PAGE_SOURCE})
endfunction()
