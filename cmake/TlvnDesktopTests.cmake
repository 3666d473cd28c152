# Read by CTest after it has listed the unit tests (tlvn_tests_TESTS) and the host tests
# (tlvn_host_tests_TESTS, named "host." and the test's own name). Tests that show windows on a
# virtual screen, or move its pointer, never share a screen: a window that another test's window
# covers and uncovers is painted without a change, and the framework reads the pointer from the
# screen. Every other test still runs beside them.
#
# scripts/test.sh starts one virtual screen per job, lists them in a resource file and sets
# TLVN_SCREENS_LISTED to "every": every test then takes one screen of its own (the test process
# points DISPLAY at it), so a window test whose name the pattern below misses, or one whose
# fixture opens a window, still shares its screen, pointer and keyboard focus with nobody. On a
# real display it lists that one screen and sets "windows": the window tests named below take
# turns on it. A bare `ctest` run has one screen too, so there they take turns. On such a shared
# screen the test helpers that take the keyboard focus or move the pointer also wait for the
# process's turn at run time (take_screen_turn, tests/support/virtual_display.h), whatever the
# test's name.
# The unit and host test folders both read this file, the host folder with the unit tests' list
# still in view: each test is marked once (CTest adds a second resource group otherwise).
foreach(test_name IN LISTS tlvn_tests_TESTS tlvn_host_tests_TESTS)
    get_property(tlvn_marked GLOBAL PROPERTY "tlvn_screen_test:${test_name}" SET)
    if(tlvn_marked)
        continue()
    endif()
    set_property(GLOBAL PROPERTY "tlvn_screen_test:${test_name}" 1)
    if("$ENV{TLVN_SCREENS_LISTED}" STREQUAL "every")
        set_tests_properties("${test_name}" PROPERTIES RESOURCE_GROUPS "screens:1")
    elseif(test_name MATCHES "^(host\\.)?(CellsInAnEditorTest|ChoiceTest|CurveMapWidget|EditingTest|LabeledSlider[A-Za-z]*|LevelDisplayPaint|MeterWindow|SliderTest|StripTest|TextLabel|VoiceActivity|[A-Za-z]*Window[A-Za-z]*)\\.")
        if(DEFINED ENV{TLVN_SCREENS_LISTED})
            set_tests_properties("${test_name}" PROPERTIES RESOURCE_GROUPS "screens:1")
        else()
            set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK shared_screen)
        endif()
    endif()
endforeach()
