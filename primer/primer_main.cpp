#include "primer/primer_main.h"

int primer_main(int argc, char** argv) { return 0; }
