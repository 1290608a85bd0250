lantern_test(command_line_test command_line_test.cpp)
add_dependencies(command_line_test lantern lantern-audio)
target_compile_definitions(command_line_test PRIVATE LANTERN_TEST_VERSION="${PROJECT_VERSION}")
