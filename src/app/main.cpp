// The kestrom setup program's entry point. Build settings: KESTROM_SETUP_VERSION is the version it reports to the
// setup server; KESTROM_UPDATE_PUBLIC_KEY (base64 Ed25519, empty for none) the key a newer setup program must be
// signed with before it may take this one's place.
#include "app/kestrom_program.h"

#ifndef KESTROM_UPDATE_PUBLIC_KEY
#define KESTROM_UPDATE_PUBLIC_KEY ""
#endif

int main(int argc, char** argv) {
  return kestrom::RunKestrom(argc, argv, {}, KESTROM_SETUP_VERSION, KESTROM_UPDATE_PUBLIC_KEY);
}
