# Makes the demo's update key pair once: KEY (the private key, from kestrom-pack keygen at PACK) and HEADER (a
# header defining KESTROM_UPDATE_PUBLIC_KEY as its public key). An existing key is kept, with its public key
# saved beside it as KEY.pub, so that rebuilding never changes the key the demo programs carry.
if(NOT EXISTS "${KEY}" OR NOT EXISTS "${KEY}.pub")
  file(REMOVE "${KEY}" "${KEY}.pub")
  execute_process(COMMAND "${PACK}" keygen -o "${KEY}" OUTPUT_VARIABLE _public RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "kestrom-pack keygen failed (${_status})")
  endif()
  string(STRIP "${_public}" _public)
  file(WRITE "${KEY}.pub" "${_public}\n")
endif()
file(READ "${KEY}.pub" _public)
string(STRIP "${_public}" _public)
file(WRITE "${HEADER}.tmp" "// The demo's update key, made at build time.\n#define KESTROM_UPDATE_PUBLIC_KEY \"${_public}\"\n")
file(RENAME "${HEADER}.tmp" "${HEADER}")
