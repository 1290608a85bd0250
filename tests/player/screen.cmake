lantern_test(screen_test screen_test.cpp)
