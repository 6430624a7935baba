/* A stand-in installer for the tests: it adds a line to the marker TOVIK_TEST_MARKER names, so a
 * test can tell whether an installer was started, and with what. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const char* marker = getenv("TOVIK_TEST_MARKER");
    if (marker == NULL)
        return 2;
    FILE* out = fopen(marker, "a");
    if (out == NULL)
        return 3;
    fprintf(out, "started as %s with %d arguments\n", argv[0], argc - 1);
    fclose(out);
    return 0;
}
