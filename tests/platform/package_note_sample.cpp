// An empty program; the build links a package metadata note into it for the file version tests.
int main() { return 0; }
