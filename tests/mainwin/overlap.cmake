# The first tab's texts apart (captions on the page, labels of the band above it), on a screen of
# 1600 x 1000 pixels as it is and scaled (own binary, headless).
add_executable(tests_mainwin_overlap mainwin_main.cpp overlap_test.cpp mainwin_fixture.h)
target_link_libraries(tests_mainwin_overlap PRIVATE mainwin Qt6::Test GTest::gtest)
set(overlap_platform "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/data/screen-1600x1000.json")
foreach(scale 1 1.5 2)
  add_test(NAME mainwin_overlap_${scale} COMMAND tests_mainwin_overlap)
  set_tests_properties(mainwin_overlap_${scale} PROPERTIES
    ENVIRONMENT "${overlap_platform};QT_SCALE_FACTOR=${scale};LANG=C.UTF-8;LC_ALL=")
endforeach()

# The same under a real window manager (Xvfb + openbox), maximized by it, at scale 2.
add_test(NAME mainwin_overlap_desktop
         COMMAND ${CMAKE_SOURCE_DIR}/tests/common/on-desktop.sh $<TARGET_FILE:tests_mainwin_overlap>)
set_tests_properties(mainwin_overlap_desktop PROPERTIES
  ENVIRONMENT "QT_SCALE_FACTOR=2;LANG=C.UTF-8;LC_ALL=")
