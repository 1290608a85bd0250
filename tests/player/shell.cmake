lantern_test(config_test config_test.cpp)
lantern_test(loop_test loop_test.cpp LABELS threaded)
lantern_test(binary_test binary_test.cpp LABELS threaded)
