// The console program `primer`.
#include "primer/primer_main.h"

int main(int argc, char** argv) { return primer_main(argc, argv); }
