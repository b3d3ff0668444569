#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

struct pixel {
    int32_t red;
    int32_t green;
    int32_t blue;
};

enum { WIDTH = 720, HEIGHT = 240, HUGE_PAGE = 2 << 20 };

// External linkage keeps the compiler from dropping stores to a picture nobody reads.
#ifdef LIKE_PICTURE_DEMO
// Built the way picture_demo is: the picture in one huge page's worth of static storage,
// aligned to it, which the system is asked to back with a huge page before the first pixel is
// written.
#include <sys/mman.h>

_Alignas(HUGE_PAGE) union {
    struct pixel image[WIDTH][HEIGHT];
    unsigned char page[HUGE_PAGE];
} storage;
#define image storage.image
#else
struct pixel image[WIDTH][HEIGHT];
#endif

static int32_t clamp(int32_t value) {
    return value > 255 ? 255 : value < 0 ? 0 : value;
}

static void fill_square(int32_t left, int32_t top, int32_t side, int32_t red, int32_t green,
                        int32_t blue) {
    for (int32_t x = left; x < left + side; ++x) {
        for (int32_t y = top; y < top + side; ++y) {
            image[x][y] = (struct pixel){clamp(red), clamp(green), clamp(blue)};
        }
    }
}

int main(void) {
#ifdef LIKE_PICTURE_DEMO
    (void)madvise(&storage, sizeof storage, MADV_HUGEPAGE);
#endif
    for (int32_t x = 0; x < WIDTH; ++x) {
        for (int32_t y = 0; y < HEIGHT; ++y) {
            image[x][y] = (struct pixel){255, 255, 255};
        }
    }
    printf("%zu\n%zu\n", sizeof(struct pixel), sizeof image);
    fflush(stdout);

    fill_square(100, 60, 21, 128, 128, 128);
    fill_square(150, 110, 21, 0, 128, 0);

    fputs("Press any key to continue . . . ", stdout);
    fflush(stdout);
    char key = 0;
    if (read(STDIN_FILENO, &key, 1) < 0) {
        key = 0;
    }
    putchar('\n');
    fflush(stdout);
    return 0;
}
