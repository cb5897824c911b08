# Writes OUTPUT, the resource source of QRC named NAME, as the same in every clone:
# the embedded files' times fixed, and their paths, which rcc writes as comments,
# relative to ROOT.
#   cmake -DRCC=<rcc> -DQRC=<file.qrc> -DNAME=<name> -DOUTPUT=<qrc_name.cpp> -DROOT=<tree> -P ResourceSource.cmake
set(ENV{QT_RCC_SOURCE_DATE_OVERRIDE} 1)
execute_process(COMMAND ${RCC} -name ${NAME} ${QRC} -o ${OUTPUT}.part RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "rcc failed on ${QRC}")
endif()
file(READ ${OUTPUT}.part text)
string(REPLACE "  // ${ROOT}/" "  // " text "${text}")
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
