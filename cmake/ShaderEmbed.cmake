# Writes the SPIR-V file SPV as a C++ array NS::NAME into OUT (script mode).
file(READ ${SPV} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR bytes "${len} / 2")
math(EXPR rem "${bytes} % 4")
if(NOT rem EQUAL 0)
  message(FATAL_ERROR "${SPV}: not a whole number of SPIR-V words")
endif()
# Little-endian bytes to 32-bit words.
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," words "${hex}")
file(WRITE ${OUT} "// Generated from ${SPV}.\n#include <cstdint>\nnamespace ${NS} {\nextern const uint32_t ${NAME}[];\nextern const uint64_t ${NAME}_size;\nconst uint32_t ${NAME}[] = {${words}};\nconst uint64_t ${NAME}_size = ${bytes};\n}\n")
