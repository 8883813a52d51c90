# cmake -DSOURCE=<repository> -DVERSION=<project version> -DWORK=<scratch folder> -P package_test.cmake
# The release's packing (cmake/make_package.cmake) with the repository's guides, licence and
# CHANGELOG.md: the archive holds the changelog beside the guides, and no archive is made for a
# version whose section the changelog lacks.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/veyra.exe "a stand-in for the program")

function(pack version changelog result_variable)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DNAME=veyra-${version}-win64 -DVERSION=${version} -DEXE=${WORK}/veyra.exe
            -DGUIDE=${SOURCE}/docs/user-guide.md -DGERMAN_GUIDE=${SOURCE}/docs/anleitung.md
            -DCHANGELOG=${changelog} -DLICENSE=${SOURCE}/LICENSE -DSTAGE=${WORK}/stage
            -DOUTPUT=${WORK}/dist/veyra-${version}-win64.zip -DEPOCH=1800000000
            -P ${SOURCE}/cmake/make_package.cmake
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${result_variable} ${result} PARENT_SCOPE)
    set(pack_output "${output}" PARENT_SCOPE)
endfunction()

# The project's own version and changelog make the archive.
pack(${VERSION} ${SOURCE}/CHANGELOG.md result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "packing ${VERSION} failed: ${pack_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${WORK}/dist/veyra-${VERSION}-win64.zip
    OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
set(expected "veyra-${VERSION}-win64/veyra.exe\nveyra-${VERSION}-win64/README.md\nveyra-${VERSION}-win64/ANLEITUNG.md\n"
             "veyra-${VERSION}-win64/CHANGELOG.md\nveyra-${VERSION}-win64/LICENSE\n")
string(JOIN "" expected ${expected})
if(NOT entries STREQUAL expected)
    message(FATAL_ERROR "the archive holds\n${entries}instead of\n${expected}")
endif()
file(READ ${WORK}/stage/veyra-${VERSION}-win64/CHANGELOG.md packed)
file(READ ${SOURCE}/CHANGELOG.md committed)
if(NOT packed STREQUAL committed)
    message(FATAL_ERROR "the archive's CHANGELOG.md is not the committed one")
endif()

# Changelogs that lack the section: no heading for the version at all, the version in the text
# or in a heading of another level or version only, no changelog.
file(WRITE ${WORK}/without.md "# Changelog\n\n## [0.0.1] - 2026-01-01\n\n### Added\n\n- Version 4.5.6 is planned.\n\n"
                              "### [4.5.6] - 2026-01-02\n\n## [4.5.6.1] - 2026-01-03\n\n## [4.5.6]x\n\n## [4x5x6]\n")
foreach(case "4.5.6|${WORK}/without.md" "${VERSION}|${WORK}/without.md" "${VERSION}|${WORK}/missing.md")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 version)
    list(GET case 1 changelog)
    file(WRITE ${WORK}/dist/veyra-${version}-win64.zip "an archive of an earlier build")
    pack(${version} ${changelog} result)
    if(result EQUAL 0)
        message(FATAL_ERROR "packing ${version} with ${changelog} succeeded without a section for it")
    endif()
    if(NOT pack_output MATCHES "CHANGELOG|changelog|${changelog}")
        message(FATAL_ERROR "packing ${version} failed for another reason: ${pack_output}")
    endif()
    if(EXISTS ${WORK}/dist/veyra-${version}-win64.zip)
        message(FATAL_ERROR "an archive of ${version} is left although the packing failed")
    endif()
endforeach()
