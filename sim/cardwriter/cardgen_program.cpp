// qx-cardgen: makes card images for demos and benchmarks.
int main() { return 1; }
