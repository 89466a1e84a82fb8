# Values longer than a line edit keeps by default, from a batch sheet and a paste to the paper
# and the history, through the main window (own binary, headless).
add_executable(tests_mainwin_longvalue mainwin_main.cpp longvalue_test.cpp mainwin_fixture.h
  longvalue_fixture.h)
target_link_libraries(tests_mainwin_longvalue PRIVATE mainwin Qt6::Test GTest::gtest)
add_test(NAME mainwin_longvalue COMMAND tests_mainwin_longvalue)
set_tests_properties(mainwin_longvalue PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  TIMEOUT 300)

# The history drop-down's edit box pasted into by the middle button from the X primary selection,
# pointer, clicks and keys from the X server (Xvfb + openbox started by the test).
add_executable(tests_mainwin_longvalue_desktop mainwin_main.cpp longvalue_desktop_test.cpp
  mainwin_fixture.h longvalue_fixture.h)
target_link_libraries(tests_mainwin_longvalue_desktop PRIVATE mainwin Qt6::Test GTest::gtest)
add_test(NAME mainwin_longvalue_desktop
         COMMAND ${CMAKE_SOURCE_DIR}/tests/common/on-desktop.sh
                 $<TARGET_FILE:tests_mainwin_longvalue_desktop>)
set_tests_properties(mainwin_longvalue_desktop PROPERTIES ENVIRONMENT "LANG=C.UTF-8;LC_ALL=")
