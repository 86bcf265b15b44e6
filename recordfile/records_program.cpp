// The console program `qx-records`.
#include "recordfile/records_main.h"

int main(int argc, char** argv) { return records_main(argc, argv); }
