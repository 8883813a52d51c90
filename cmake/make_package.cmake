# cmake -DNAME=... -DVERSION=... -DEXE=... -DGUIDE=... -DGERMAN_GUIDE=... -DCHANGELOG=... -DLICENSE=...
#       -DSTAGE=... -DOUTPUT=... -DEPOCH=... -P make_package.cmake
# Writes OUTPUT, a zip of the folder NAME holding veyra.exe, README.md (the user guide),
# ANLEITUNG.md (the German user guide), CHANGELOG.md and LICENSE, and OUTPUT.sha256 in the form
# sha256sum -c reads. The same inputs give the same bytes: the entries come in a fixed order,
# with fixed modes and EPOCH as their time. Nothing is written when CHANGELOG has no section
# for VERSION.

include(${CMAKE_CURRENT_LIST_DIR}/changelog_section.cmake)
file(REMOVE ${OUTPUT} ${OUTPUT}.sha256)  # no archive of an earlier build stays behind a failure
veyra_require_changelog_section("${CHANGELOG}" "${VERSION}")

# The entries' modes are set here, not taken from the umask of whoever builds.
set(folder ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${folder})
foreach(entry "${EXE}|veyra.exe" "${GUIDE}|README.md" "${GERMAN_GUIDE}|ANLEITUNG.md" "${CHANGELOG}|CHANGELOG.md"
        "${LICENSE}|LICENSE")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 target)
    file(COPY_FILE ${source} ${folder}/${target})
    file(CHMOD ${folder}/${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(CHMOD ${folder}/veyra.exe
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Each entry keeps its modification, access and creation time. Given SOURCE_DATE_EPOCH, CMake's
# archive writer sets all three to it (--mtime would set the first only and keep the others from
# the staged files). The zip format keeps the time once more as local time: written in UTC.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
set(ENV{TZ} UTC)
get_filename_component(output_folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_folder})
file(REMOVE ${OUTPUT} ${OUTPUT}.sha256)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip --
        ${NAME}/veyra.exe ${NAME}/README.md ${NAME}/ANLEITUNG.md ${NAME}/CHANGELOG.md ${NAME}/LICENSE
    WORKING_DIRECTORY ${STAGE}
    COMMAND_ERROR_IS_FATAL ANY)

file(SHA256 ${OUTPUT} checksum)
get_filename_component(output_name ${OUTPUT} NAME)
file(WRITE ${OUTPUT}.sha256 "${checksum}  ${output_name}\n")
