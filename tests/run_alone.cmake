# Read by ctest once the discovered tests are defined (tests/CMakeLists.txt adds it last).
# The kill cases make as many kills as their time limit allows, and a busy machine leaves them
# fewer: beside the other tests they fell short of their count (86 of 100 on 8 cores, 59 with
# four tests beside it), alone they make it. So each runs with no other test beside it; ctest
# runs them once the others are done, and scripts/test before the others, on a quiet machine.
set_tests_properties(
    KillDuringSave.AFileThatLoadsIsAlwaysTheWholeOldOrTheWholeNewOne
    KillDuringSave.AFileThatDoesNotLoadSurvivesWholeInConfigTomlOrItsKeptCopy
    PROPERTIES RUN_SERIAL ON LABELS run-alone)
