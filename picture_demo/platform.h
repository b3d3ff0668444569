#pragma once

// What picture_demo needs from the platform. Each platform has its own implementation in a
// folder of its own (posix/, windows/); the build picks one.

// Storage for the picture, untouched so far, that lasts until the program ends: at least
// sizeof(Image) bytes, aligned for it. Where the system has huge pages, the storage is one
// huge page's worth, aligned to it, and the system has been asked to back it with one, so that
// constructing the picture costs one page fault instead of hundreds. Where no huge page is to
// be had, the storage works the same, only slower to touch.
void* picture_storage();

// Lets the user end the program: writes a prompt to standard output and returns once a key
// has been pressed (or standard input has nothing more to give). Standard output must be
// flushed before the call.
void wait_for_key();
