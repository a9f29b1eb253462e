# Turns a binary file into a C++ source that defines a byte array.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DSKIP=n -DSYMBOL=name -P embed_bytes.cmake
file(READ "${INPUT}" hex OFFSET ${SKIP} HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the single long line every 32 bytes to keep compilers and editors happy.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT} by cmake/embed_bytes.cmake; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n#include <span>\n\n"
  "namespace tramelle {\nnamespace {\nconstexpr std::uint8_t kBytes[${byte_count}] = {\n${bytes}\n};\n}  // namespace\n\n"
  "std::span<const std::uint8_t> ${SYMBOL}() { return kBytes; }\n\n}  // namespace tramelle\n")
