/*
 * Prints the picture programs' two sizes as constants, without a picture.
 */
#include <stdio.h>

int main(void) {
    printf("%u\n%u\n", 12u, 2073600u);
    fflush(stdout);
    return 0;
}
