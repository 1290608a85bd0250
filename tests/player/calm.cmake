lantern_test(calm_test calm_test.cpp)
