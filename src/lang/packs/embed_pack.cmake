# Writes a C++ source that embeds a file's bytes as an array (run with cmake -P):
#   cmake -DINPUT=english.xlg -DOUTPUT=english_pack.cpp -DSYMBOL=kEnglishPack -P embed_pack.cmake
# The source defines kestrom::internal::<SYMBOL>Bytes[] and <SYMBOL>Size; lang/packs/builtin_packs.cpp declares
# them.
foreach(required INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_pack.cmake needs -D${required}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name} by src/lang/packs/embed_pack.cmake; do not edit.
#include <cstddef>

namespace kestrom::internal {

extern const unsigned char ${SYMBOL}Bytes[];
extern const std::size_t ${SYMBOL}Size;

alignas(8) const unsigned char ${SYMBOL}Bytes[] = {
    ${bytes}
};
const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL}Bytes);

}  // namespace kestrom::internal
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
