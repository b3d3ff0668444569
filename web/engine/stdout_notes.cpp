// Where each piece of standard output entered the stream. std::cout hands its bytes to the C
// library's stdout with fwrite, and stdout holds them in its buffer until a line ends or the
// stream is flushed: the write that puts them out may come much later, from another line. In
// the page's module every call of fwrite goes through here first (the link's --wrap=fwrite):
// the host is told which bytes enter stdout, while the program's stack still shows the line
// that put them in; it then splits each write by the lines that put its bytes in.
#include <cstddef>
#include <cstdio>

extern "C" {

// The page's host: these bytes enter standard output now.
[[clang::import_module("page"), clang::import_name("stdout_put")]] void
page_stdout_put(const void* bytes, std::size_t length);

// The C library's own fwrite, and this one in its place (names the linker gives them).
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count,
                          std::FILE* stream) {
    if (stream == stdout && size != 0 && count != 0) {
        page_stdout_put(data, size * count);
    }
    return __real_fwrite(data, size, count, stream);
}
}
