/*
 * Program entry point; the transmitter's result becomes the exit code.
 */
#include "linecast/linecast_main.h"

int main(int argc, char** argv) { return linecast_main(argc, argv); }
