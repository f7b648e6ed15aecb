// ZELVO_X86_INTRINSICS is 1 where the codecs' x86 vector loops are built: on
// x86-64 with GCC or Clang, whose target attributes let one function use an
// instruction set the rest of the program does not assume. Elsewhere it is 0 and
// only the plain loops are built. Defining it to 0 beforehand (-DZELVO_X86_INTRINSICS=0)
// builds the plain loops on x86-64 too.
#pragma once

#ifndef ZELVO_X86_INTRINSICS
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELVO_X86_INTRINSICS 1
#else
#define ZELVO_X86_INTRINSICS 0
#endif
#endif

#if ZELVO_X86_INTRINSICS
#include <immintrin.h>
#endif
