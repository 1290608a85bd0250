lantern_test(settings_test settings_test.cpp)
