// The program that the test programs' precompiled header is made for (see yol_test_headers in
// cmake/Yol.cmake); it does nothing.
int main() {
    return 0;
}
