# Read by ctest once the discovered tests are defined (tests/CMakeLists.txt adds it last).
# The kill cases make as many kills as their time limit allows, and a busy machine leaves them
# fewer: beside the other tests they fell short of their count (86 of 100 on 8 cores, 59 with
# four tests beside it), alone they make it. So each runs with no other test beside it; ctest
# runs them once the others are done, and scripts/test before the others, on a quiet machine.
# On a machine with cores to spare, scripts/test runs the two side by side, with nothing else
# beside them (VEYRA_KILL_CASES_SIDE_BY_SIDE).
set(VEYRA_KILL_CASES
    KillDuringSave.AFileThatLoadsIsAlwaysTheWholeOldOrTheWholeNewOne
    KillDuringSave.AFileThatDoesNotLoadSurvivesWholeInConfigTomlOrItsKeptCopy)
set_tests_properties(${VEYRA_KILL_CASES} PROPERTIES LABELS run-alone)
if(NOT "$ENV{VEYRA_KILL_CASES_SIDE_BY_SIDE}" STREQUAL "1")
    set_tests_properties(${VEYRA_KILL_CASES} PROPERTIES RUN_SERIAL ON)
endif()
