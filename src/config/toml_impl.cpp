// The compiled part of toml++ (the library is used with TOML_HEADER_ONLY=0).
#define TOML_IMPLEMENTATION
#include "config/toml.hpp"
