// The console program `harvest`.
#include "harvest/harvest_main.h"

int main(int argc, char** argv) { return harvest_main(argc, argv); }
