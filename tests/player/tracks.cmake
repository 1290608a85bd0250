lantern_test(tracks_test tracks_test.cpp LABELS threaded SERIAL Tracks.DiskPollTimingAndEnd)
add_dependencies(tracks_test lantern-audio late-engine)
target_compile_definitions(tracks_test PRIVATE LANTERN_ENGINE_FILE="$<TARGET_FILE:lantern-audio>"
  LATE_ENGINE_FILE="$<TARGET_FILE:late-engine>")
# Sound judged in real time through a child player: not among the suites run under TSan, whose
# slowed player would miss its deadlines.
lantern_test(listening_test listening_test.cpp SERIAL *)
add_dependencies(listening_test lantern lantern-audio)
