lantern_test(album_test album_test.cpp)
