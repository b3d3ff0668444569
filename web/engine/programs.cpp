// Both programs in one WebAssembly module for the page, which then carries their common code
// (the C and C++ libraries, nearly all of their size) once: the module runs the program that
// its first argument names, as a multi-call program does. Each program's main is compiled
// under its own name for this module (web/CMakeLists.txt).
#include <string_view>

int picture_demo_main();
int fraction_demo_main();

int main(int argc, char** argv) {
    const std::string_view name = argc > 0 ? argv[0] : "";
    return name == "fraction_demo" ? fraction_demo_main() : picture_demo_main();
}
