#!/usr/bin/env python3
"""The link-map readers on small excerpts of real maps: what each says the linker took in."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
from link_maps import gnu_ld_inputs, lld_inputs  # noqa: E402

GNU_LD = """\
Archive member included to satisfy reference by file (symbol)

picture_demo/libpicture.a(pixel.cpp.o)
                              picture_demo/CMakeFiles/picture_demo.dir/main.cpp.o (Pixel::Pixel())
/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a(globals_io.o)
                              /tmp/ccz8mBsL.ltrans0.ltrans.o (std::cout)
/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a(ios_init.o)
                              /tmp/ccz8mBsL.ltrans0.ltrans.o (std::ios_base::Init::Init())
/usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/libc.a(write.o)
                              /usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a(ios_init.o) (write)

Discarded input sections

 .text          0x0000000000000000        0x0 /usr/lib/x86_64-linux-gnu/libc.a(read.o)

Memory Configuration

Linker script and memory map

LOAD /usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/rcrt1.o
LOAD /usr/lib/gcc/x86_64-linux-gnu/12/crtbeginS.o
LOAD picture_demo/CMakeFiles/picture_demo.dir/main.cpp.o
LOAD /tmp/ccz8mBsL.ltrans0.ltrans.o
LOAD /usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a
LOAD /usr/lib/x86_64-linux-gnu/libm.so
"""

LLD = """\
    Addr      Off     Size Out     In      Symbol
       -      8ac    328bb CODE
       -      8ae        7         <internal>:(__wasm_call_ctors)
       -      8b9       1c         /usr/lib/wasm32-wasi/crt1-command.o:(_start)
       -      8d5      10d         /usr/lib/wasm32-wasi/libc++.a(string.cpp.o):(_ZNSt3__212basic)
       -      9e2       dc         /usr/lib/wasm32-wasi/libc++.a(string.cpp.o):(_ZNSt3__29grow)
       -      a10       20         /usr/lib/wasm32-wasi/libc.a(write.o):(write)
       -      a30       40         picture_demo/libpicture.a(pixel.cpp.o):(_ZN5PixelC2Ev)
       -      a70       40         /tmp/lto.o:(main)
       -      ab0       10         /tmp/cc1AbCdE.ltrans0.ltrans.o:(main)
"""


class LinkMaps(unittest.TestCase):
    def test_what_each_reader_finds(self):
        libstdcxx = "/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a"
        gcc = "/usr/lib/gcc/x86_64-linux-gnu/12"
        cases = [
            ("GNU ld: members of archives, start-up objects; not the program's own, nor LTO's "
             "temporaries, nor a shared library, nor discarded sections",
             gnu_ld_inputs, GNU_LD, {
                 libstdcxx: ["globals_io.o", "ios_init.o"],
                 "/usr/lib/x86_64-linux-gnu/libc.a": ["write.o"],
                 "/usr/lib/x86_64-linux-gnu/rcrt1.o": [],
                 f"{gcc}/crtbeginS.o": [],
             }),
            ("lld: each archive's members once, whole objects; not the program's own archive "
             "(a relative path), nor LTO's temporaries",
             lld_inputs, LLD, {
                 "/usr/lib/wasm32-wasi/crt1-command.o": [],
                 "/usr/lib/wasm32-wasi/libc++.a": ["string.cpp.o"],
                 "/usr/lib/wasm32-wasi/libc.a": ["write.o"],
                 "/tmp/lto.o": [],
             }),
            ("GNU ld: an empty map", gnu_ld_inputs, "", {}),
            ("lld: an empty map", lld_inputs, "    Addr      Off     Size Out     In      Symbol\n",
             {}),
        ]
        for name, reader, text, wanted in cases:
            with self.subTest(name):
                self.assertEqual(reader(text), wanted)


if __name__ == "__main__":
    unittest.main(verbosity=2)
