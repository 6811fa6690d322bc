// The point a C library's error callback jumps back to, for libraries that report an error by
// never returning from the callback (libjpeg): TOLVANE_SETJMP(buffer) arms it, std::longjmp jumps.
//
// The jump must only restore the registers saved there, as it does on every POSIX system. The
// 64-bit Windows C runtime instead unwinds the frames in between as an exception would, when
// setjmp gives it the frame (which MinGW's setjmp does by default); the library's frames, its
// assembly ones among them, do not all survive that, and the stack of the frames above can be
// left damaged. Given no frame, it jumps as everywhere else.
#pragma once

#include <csetjmp>

#if defined(_WIN32) && defined(__MINGW32__) && defined(__x86_64__)
#define TOLVANE_SETJMP(buffer) _setjmp((buffer), nullptr)
#else
#define TOLVANE_SETJMP(buffer) setjmp(buffer)
#endif
