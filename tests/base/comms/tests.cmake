# The router as the station drives it: scheduled commands through the main window
# and commands from the map's action buttons.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_commandrouter.cpp WITH_WIDGETS)
list(APPEND VELKOR_SPECIAL_TESTS tst_commandrouter)
