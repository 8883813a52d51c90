# Compiler and linker settings of the release build (the release preset), for every program
# of the build tree, so that the baseline programs are built the same way as veyra.exe.

# Small: optimised for size (the release preset builds MinSizeRel), and the sections nothing
# refers to dropped at link time (the system libraries' tables of GUIDs, say). The code is not
# split into a section per function: GNU ld keeps every function that has an unwind entry, so
# such sections would drop nothing and cost each function the padding to its section's 16 bytes.
add_link_options(-Wl,--gc-sections -s)
# No run-time type information: nothing asks an object for its type (no typeid, no dynamic_cast),
# and the exceptions that are caught are the runtime's own, whose type information comes with
# them (the compiler still emits what exception handling needs).
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
# No interprocedural scalar replacement: it turns std::string's members (which C++20 code
# instantiates itself) into a private copy per object, so that the runtime's own string object,
# which its random_device needs, is linked in beside them; without it the one shared copy of
# the objects serves the runtime too.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-ipa-sra>)
# No "decloned" constructors and destructors either, which -Os turns on: they give each object a
# private body of every inline one (std::string's and std::vector's among them) instead of the
# one copy that all objects share.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-declone-ctor-dtor>)

# Reproducible: the same bytes from any folder and at any time. The linker stamps the PE header
# with the link time unless told not to; the prefix maps keep the source and build folders out
# of whatever the compiler records of a file name.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>)
