#include "flasher/flasher_main.h"

int main(int argc, char** argv) { return flasher_main(argc, argv); }
