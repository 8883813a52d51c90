// toml++ in its compiled form, for the fuzz build, where two files parse with it (see the
// top-level CMakeLists.txt): the parser is compiled here once, with the same mends as everywhere.
#define TOML_IMPLEMENTATION
#include "config/toml.hpp"
