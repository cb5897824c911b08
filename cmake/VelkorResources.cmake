# The embedded resources (resources/*.qrc) compiled into a target, each as the
# source file `qrc_<name>.cpp` with the initialiser Q_INIT_RESOURCE(<name>).
#
# Not through AUTORCC: its sources name every embedded file by its absolute path
# and carry each file's modification time, so a clone in another folder, or a fresh
# checkout anywhere, compiles them anew where the compiler cache could serve them.
# Here the paths are written relative to the source tree and the times fixed
# (cmake/ResourceSource.cmake).
get_filename_component(VELKOR_RESOURCES_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(velkor_add_resources target)
  file(GLOB qrcs CONFIGURE_DEPENDS ${VELKOR_RESOURCES_ROOT}/resources/*.qrc)
  get_target_property(rcc Qt5::rcc IMPORTED_LOCATION)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  foreach(qrc ${qrcs})
    get_filename_component(name ${qrc} NAME_WE)
    # What the file embeds, so that a changed picture rebuilds it; the list is read
    # again whenever the .qrc changes.
    execute_process(COMMAND ${rcc} --list ${qrc} OUTPUT_VARIABLE embedded OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
      message(FATAL_ERROR "rcc cannot list ${qrc}")
    endif()
    string(REPLACE "\n" ";" embedded "${embedded}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
    set(source ${folder}/qrc_${name}.cpp)
    add_custom_command(OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -DRCC=${rcc} -DQRC=${qrc} -DNAME=${name} -DOUTPUT=${source}
              -DROOT=${VELKOR_RESOURCES_ROOT} -P ${VELKOR_RESOURCES_ROOT}/cmake/ResourceSource.cmake
      DEPENDS ${qrc} ${embedded} ${VELKOR_RESOURCES_ROOT}/cmake/ResourceSource.cmake
      COMMENT "Compiling the resources of ${name}.qrc" VERBATIM)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES SKIP_AUTOGEN ON)
  endforeach()
endfunction()
