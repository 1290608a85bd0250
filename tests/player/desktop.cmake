lantern_test(desktop_input_test desktop_input_test.cpp LABELS threaded)
add_dependencies(desktop_input_test lantern lantern-audio)
target_compile_definitions(desktop_input_test PRIVATE LANTERN_ENGINE_FILE="$<TARGET_FILE:lantern-audio>")
