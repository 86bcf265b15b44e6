#include "harvest/harvest_main.h"

int harvest_main(int argc, char** argv) { return 0; }
