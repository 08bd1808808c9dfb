# Stops the page build with a clear word when the page's npm packages are not installed, instead of
# the shell's "vite: not found".  cmake -DVITE=<path of vite> -P check_tools.cmake
if(NOT EXISTS "${VITE}")
  message(FATAL_ERROR "The page's npm packages are missing (no ${VITE}). "
                      "Run the set-up script once: bash scripts/setup.sh")
endif()
