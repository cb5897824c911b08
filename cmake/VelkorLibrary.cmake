# The station's code as one static library, defined once for every project that
# builds it: the main build (velkorcore) and the fuzz build, which compiles the same
# sources with its own instrumentation. Sources are collected per folder, so adding
# a class is adding its files.
get_filename_component(VELKOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Network Sql Xml PrintSupport Concurrent Multimedia Charts Svg Qml)
find_package(CURL REQUIRED)
find_package(Qt5Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(Sodium REQUIRED IMPORTED_TARGET libsodium)

# The maker's addresses shown in the about box; a reseller's build sets its own.
set(VELKOR_MAKER_WEBSITE "https://www.velkor.example" CACHE STRING "The maker's web site, linked from the about box")
set(VELKOR_MAKER_EMAIL "info@velkor.example" CACHE STRING "The maker's e-mail address, linked from the about box")

# velkor_add_station_library(<name> [EXCLUDE_FROM_ALL])
function(velkor_add_station_library name)
  cmake_parse_arguments(L "EXCLUDE_FROM_ALL" "" "" ${ARGN})
  set(dirs model VelkorSDK services services/widgets map properties comms comms/widgets app admin admin/widgets setup logs
      platform/smtp platform/propertybrowser platform/report platform/keychain)
  set(sources)
  foreach(dir ${dirs})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${VELKOR_ROOT}/${dir}/*.cpp ${VELKOR_ROOT}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
  endforeach()
  # The program's entry point is not part of the library.
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  file(GLOB resources CONFIGURE_DEPENDS ${VELKOR_ROOT}/resources/*.qrc)
  # Forms are found through the search path by the generated includes.
  set(exclude)
  if(L_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${name} STATIC ${exclude} ${sources} ${resources})
  set_source_files_properties(${VELKOR_ROOT}/app/AboutDlg.cpp PROPERTIES COMPILE_DEFINITIONS
    "VELKOR_MAKER_WEBSITE=\"${VELKOR_MAKER_WEBSITE}\";VELKOR_MAKER_EMAIL=\"${VELKOR_MAKER_EMAIL}\"")
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    AUTOUIC_SEARCH_PATHS ${VELKOR_ROOT}/forms)
  target_include_directories(${name} PUBLIC ${VELKOR_ROOT})
  target_link_libraries(${name} PUBLIC
    Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Xml Qt5::PrintSupport
    Qt5::Concurrent Qt5::Multimedia Qt5::Charts Qt5::Svg Qt5::Qml
    CURL::libcurl Qt5Keychain::Qt5Keychain PkgConfig::Sodium)
endfunction()
