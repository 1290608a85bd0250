lantern_test(spectrum_test spectrum_test.cpp)
