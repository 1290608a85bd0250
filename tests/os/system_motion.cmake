# The desktop portal's settings, served by the test on a session bus of its own (as the media
# controls' suite runs); without sd-bus the module asks nothing and there is nothing to test.
find_program(LANTERN_DBUS_RUN_SESSION dbus-run-session)
if(SYSTEMD_FOUND AND LANTERN_DBUS_RUN_SESSION)
  add_executable(system_motion_test system_motion_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/test_main.cpp)
  target_link_libraries(system_motion_test PRIVATE lantern_core GTest::gtest PkgConfig::SYSTEMD)
  target_include_directories(system_motion_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(system_motion_test PRIVATE LANTERN_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(system_motion_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  lantern_warnings(system_motion_test)
  add_test(NAME system_motion_test COMMAND ${LANTERN_DBUS_RUN_SESSION} -- $<TARGET_FILE:system_motion_test>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(system_motion_test PROPERTIES TIMEOUT 60)
endif()
