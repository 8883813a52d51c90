# Unpacks the release zip ZIP into the folder INTO, emptied first, so that the release gate
# checks only what this zip holds.
#
# usage: cmake -DZIP=FILE -DINTO=DIR -P unpack_zip.cmake
file(REMOVE_RECURSE "${INTO}")
file(MAKE_DIRECTORY "${INTO}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${INTO}")
