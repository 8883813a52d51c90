# Properties of single discovered tests, read by ctest once gtest_discover_tests has defined
# them (tests/CMakeLists.txt adds this file last).

# The kill cases make as many kills as their time limit allows, and a busy machine leaves them
# fewer: each runs with no other test beside it. ctest runs them once the others are done,
# scripts/test before the others, on a quiet machine.
set_tests_properties(
    KillDuringSave.AFileThatLoadsIsAlwaysTheWholeOldOrTheWholeNewOne
    KillDuringSave.AFileThatDoesNotLoadSurvivesWholeInConfigTomlOrItsKeptCopy
    PROPERTIES RUN_SERIAL ON LABELS run-alone)

# The soak's short form is by far the longest of the other tests: it starts first, so that the
# run does not end with it alone. (Every end-to-end test has the cost of a long run; ctest
# starts the costliest first.)
set_tests_properties(Soak.BurstsAndMenuAppliesLeaveEveryApplyWholeAndTheProcessFlat PROPERTIES COST 100000)

# Saves across two drives need the fault matrix's small drive V: (see tests/CMakeLists.txt).
set_tests_properties(ConfigFileTest.AnEditBesideALinksTargetOnAnotherDriveReachesTheDataFolder
    PROPERTIES FIXTURES_REQUIRED full_disk)
