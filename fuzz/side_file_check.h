#pragma once
// The side-file parser's properties, shared by its fuzz target and the findings test: an
// accepted text holds only fields in range with an absolute path, and the form written for
// what was read reads back to the same; nothing larger than the bound is ever accepted.

#include <cstddef>
#include <cstdint>
#include <string>

// "" when every property holds, else which one broke.
std::string CheckSideFile(const uint8_t* data, size_t size);
