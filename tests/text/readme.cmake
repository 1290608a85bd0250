lantern_test(readme_test readme_test.cpp)
