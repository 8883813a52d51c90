# The release archive, veyra-<version>-win64.zip: veyra.exe, the user guide as README.md, the
# German one as ANLEITUNG.md, CHANGELOG.md and the licence in one folder, and a SHA-256 checksum
# file beside it (the target "release_zip", built by the release preset into build/release/dist).
# The build fails when CHANGELOG.md has no section for the version.
#
# CPack's ZIP generator would store the files in the order the file system lists its staging
# folder, which differs between file systems; cmake -E tar stores them in the order given.

set(VEYRA_PACKAGE_NAME veyra-${PROJECT_VERSION}-win64)
set(VEYRA_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/dist/${VEYRA_PACKAGE_NAME}.zip)

# Every entry's time is the last commit's, unless SOURCE_DATE_EPOCH says otherwise.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(VEYRA_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    execute_process(COMMAND git log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE VEYRA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT VEYRA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The release archive needs the time of its commit: configure in a git checkout, "
                        "or set SOURCE_DATE_EPOCH (seconds since 1970)")
endif()

add_custom_command(
    OUTPUT ${VEYRA_PACKAGE_ZIP} ${VEYRA_PACKAGE_ZIP}.sha256
    COMMAND ${CMAKE_COMMAND}
        -DNAME=${VEYRA_PACKAGE_NAME}
        -DVERSION=${PROJECT_VERSION}
        -DEXE=$<TARGET_FILE:veyra>
        -DGUIDE=${PROJECT_SOURCE_DIR}/docs/user-guide.md
        -DGERMAN_GUIDE=${PROJECT_SOURCE_DIR}/docs/anleitung.md
        -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
        -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
        -DSTAGE=${CMAKE_BINARY_DIR}/package-stage
        -DOUTPUT=${VEYRA_PACKAGE_ZIP}
        -DEPOCH=${VEYRA_SOURCE_DATE_EPOCH}
        -P ${PROJECT_SOURCE_DIR}/cmake/make_package.cmake
    DEPENDS veyra ${PROJECT_SOURCE_DIR}/docs/user-guide.md ${PROJECT_SOURCE_DIR}/docs/anleitung.md
        ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_SOURCE_DIR}/cmake/make_package.cmake ${PROJECT_SOURCE_DIR}/cmake/changelog_section.cmake
    COMMENT "Packing ${VEYRA_PACKAGE_NAME}.zip"
    VERBATIM)
add_custom_target(release_zip DEPENDS ${VEYRA_PACKAGE_ZIP})

# Where veyra.exe's bytes come from, by input file (scripts/bench sums it up).
target_link_options(veyra PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/veyra.map)
