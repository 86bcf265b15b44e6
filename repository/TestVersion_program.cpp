// A program that only carries a version record (see repository/CMakeLists.txt),
// for CVersionInfo's test.
int main() { return 0; }
