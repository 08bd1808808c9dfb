# Header-only libraries come from the system's include folder. A cross-build must not see the rest of
# that folder (the host C library), so it gets a folder with links to just these two.
find_path(KLMR_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(KLMR_BOOST_DIR boost/beast.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)

if(CMAKE_CROSSCOMPILING)
  set(_dir ${CMAKE_BINARY_DIR}/third_party_include)
  file(MAKE_DIRECTORY ${_dir})
  file(CREATE_LINK ${KLMR_NLOHMANN_DIR}/nlohmann ${_dir}/nlohmann SYMBOLIC)
  file(CREATE_LINK ${KLMR_BOOST_DIR}/boost ${_dir}/boost SYMBOLIC)
  set(_json_inc ${_dir})
  set(_boost_inc ${_dir})
else()
  set(_json_inc ${KLMR_NLOHMANN_DIR})
  set(_boost_inc ${KLMR_BOOST_DIR})
endif()

add_library(klmr_json INTERFACE)
target_include_directories(klmr_json SYSTEM INTERFACE ${_json_inc})

# The Windows headers as every Windows target of ours sees them: lean, without the min/max macros,
# the wide-character API, Windows 7 and later. Empty on other systems.
add_library(klmr_win32_defines INTERFACE)
if(WIN32)
  target_compile_definitions(klmr_win32_defines INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE
                                                          _WIN32_WINNT=0x0601)
endif()

find_package(Threads REQUIRED)
add_library(klmr_beast INTERFACE)
target_include_directories(klmr_beast SYSTEM INTERFACE ${_boost_inc})
target_compile_definitions(klmr_beast INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
target_link_libraries(klmr_beast INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(klmr_beast INTERFACE klmr_win32_defines ws2_32 mswsock)
endif()

if(KLMR_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # GoogleTest from the system's source tree, built with the cross compiler.
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
