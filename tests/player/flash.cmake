lantern_test(flash_test flash_test.cpp)
