// The kestrom setup program's entry point.
#include "app/kestrom_program.h"

int main(int argc, char** argv) { return kestrom::RunKestrom(argc, argv); }
