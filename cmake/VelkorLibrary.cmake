# The station's code as two static libraries, defined once for every project that
# builds them: the main build (velkorbase, velkorgui) and the fuzz build, which
# compiles the same sources with its own instrumentation. Sources are collected per
# folder (cmake/VelkorLayers.cmake), so adding a class is adding its files.
#
# The folders of each library stand in an order (cmake/VelkorLayers.cmake): a
# folder that includes a header of a folder above it, base code above all that
# includes a header of a GUI folder, fails the tests (tst_layering_tree runs
# cmake/CheckLayering.cmake on the source tree; a build does not, as it would
# read every source file at every build, a start of scripts/run.sh included).
# The base library links no Qt Widgets: a Widgets header is not even on its
# include path.
get_filename_component(VELKOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/VelkorLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VelkorPrecompiled.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VelkorResources.cmake)

find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Network Sql Xml PrintSupport Concurrent Multimedia Charts Svg)
find_package(CURL REQUIRED)
find_package(Qt5Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(Sodium REQUIRED IMPORTED_TARGET libsodium)
# The window manager's stacking of the station's windows, read from the X server
# (the library Qt's own X11 platform runs on).
pkg_check_modules(Xcb REQUIRED IMPORTED_TARGET xcb)
# The readers' connections are given up mid-statement through the engine Qt's
# driver runs on (the same shared library).
find_package(SQLite3 REQUIRED)

# The maker's addresses shown in the about box; a reseller's build sets its own.
set(VELKOR_MAKER_WEBSITE "https://www.velkor.example" CACHE STRING "The maker's web site, linked from the about box")
set(VELKOR_MAKER_EMAIL "info@velkor.example" CACHE STRING "The maker's e-mail address, linked from the about box")

function(velkor_collect_sources out)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${VELKOR_ROOT}/${dir}/*.cpp ${VELKOR_ROOT}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
  endforeach()
  # The program's entry point is not part of a library.
  list(FILTER sources EXCLUDE REGEX "/gui/app/main\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# velkor_add_station_libraries(<prefix> [EXCLUDE_FROM_ALL]): <prefix>base and <prefix>gui.
function(velkor_add_station_libraries prefix)
  cmake_parse_arguments(L "EXCLUDE_FROM_ALL" "" "" ${ARGN})
  set(exclude)
  if(L_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()

  velkor_collect_sources(base_sources ${VELKOR_BASE_DIRS})
  add_library(${prefix}base STATIC ${exclude} ${base_sources})
  set_target_properties(${prefix}base PROPERTIES AUTOMOC ON AUTORCC OFF AUTOUIC OFF)
  # The embedded icons and style pictures: the models show icons too.
  velkor_add_resources(${prefix}base)
  target_include_directories(${prefix}base PUBLIC ${VELKOR_ROOT})
  target_link_libraries(${prefix}base PUBLIC
    Qt5::Core Qt5::Gui Qt5::Network Qt5::Sql Qt5::Xml Qt5::Concurrent
    CURL::libcurl Qt5Keychain::Qt5Keychain PkgConfig::Sodium SQLite::SQLite3)
  velkor_precompile(${prefix}base BASE)

  velkor_collect_sources(gui_sources ${VELKOR_GUI_DIRS})
  add_library(${prefix}gui STATIC ${exclude} ${gui_sources})
  set_source_files_properties(${VELKOR_ROOT}/gui/app/AboutDlg.cpp PROPERTIES COMPILE_DEFINITIONS
    "VELKOR_MAKER_WEBSITE=\"${VELKOR_MAKER_WEBSITE}\";VELKOR_MAKER_EMAIL=\"${VELKOR_MAKER_EMAIL}\"")
  # Forms are found through the search path by the generated includes.
  set_target_properties(${prefix}gui PROPERTIES AUTOMOC ON AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${VELKOR_ROOT}/forms)
  target_link_libraries(${prefix}gui PUBLIC ${prefix}base
    Qt5::Widgets Qt5::PrintSupport Qt5::Multimedia Qt5::Charts Qt5::Svg PkgConfig::Xcb)
  velkor_precompile(${prefix}gui GUI)
endfunction()
