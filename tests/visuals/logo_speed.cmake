lantern_test(logo_speed_test logo_speed_test.cpp LABELS threaded)
