# Read by CTest after it has listed the unit tests (tlvn_tests_TESTS) and the host tests
# (tlvn_host_tests_TESTS, named "host." and the test's own name). Tests that show windows on
# the one shared virtual screen, or move its pointer, take turns with each other: a window that
# another test's window covers and uncovers is painted without a change, and the framework reads
# the pointer from the screen. Every other test still runs beside them.
foreach(test_name IN LISTS tlvn_tests_TESTS tlvn_host_tests_TESTS)
    if(test_name MATCHES "^(host\\.)?(CellsInAnEditorTest|ChoiceTest|CurveMapWidget|EditingTest|LabeledSlider[A-Za-z]*|LevelDisplayPaint|MeterWindow|SliderTest|StripTest|TextLabel|VoiceActivity|[A-Za-z]*Window[A-Za-z]*)\\.")
        set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK shared_screen)
    endif()
endforeach()
