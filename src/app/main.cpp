// The kestrom setup program's entry point; KESTROM_SETUP_VERSION is the version it reports to the setup server.
#include "app/kestrom_program.h"

int main(int argc, char** argv) { return kestrom::RunKestrom(argc, argv, {}, KESTROM_SETUP_VERSION); }
