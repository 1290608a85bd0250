lantern_test(logo_shrink_test logo_shrink_test.cpp LABELS threaded)
