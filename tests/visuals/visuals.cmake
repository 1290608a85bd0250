lantern_test(visual_assets_test assets_test.cpp)
lantern_test(reveal_test background_test.cpp)
lantern_test(reveal_cache_test reveal_cache_test.cpp)
lantern_test(logo_test logo_test.cpp)
