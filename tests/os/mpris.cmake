# The suite needs a session bus of its own and the busctl/gdbus clients; without sd-bus the
# module is a no-op and there is nothing to test.
find_program(LANTERN_DBUS_RUN_SESSION dbus-run-session)
if(SYSTEMD_FOUND AND LANTERN_DBUS_RUN_SESSION)
  add_executable(mpris_test mpris_test.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/test_main.cpp)
  target_link_libraries(mpris_test PRIVATE lantern_core GTest::gtest)
  target_include_directories(mpris_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(mpris_test PRIVATE LANTERN_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(mpris_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  lantern_warnings(mpris_test)
  add_test(NAME mpris_test COMMAND ${LANTERN_DBUS_RUN_SESSION} -- $<TARGET_FILE:mpris_test>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(mpris_test PROPERTIES TIMEOUT 120)
endif()
