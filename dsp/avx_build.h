// Included first by the second build of the chain's modules, the one for processors with AVX
// (dsp/CMakeLists.txt generates a small source per module that includes this header, then the
// module's own source). Every header the modules use is included here, before the AVX target is
// set, so their inline functions stay built for every processor; the modules' routines then get
// their AVX names, and every function defined after this header is built for AVX.
//
// AVX brings no fused multiply-add, contraction stays off and there is no fast-math: both builds
// perform the same operations and give the same bits.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/dsp_words.h"
#include "dsp/exciter_sine.h"

#define aural0Init aural0InitAvx
#define aural0Process aural0ProcessAvx
#define lex0Init lex0InitAvx
#define lex0Process lex0ProcessAvx
#define wid0Init wid0InitAvx
#define wid0Process wid0ProcessAvx
#define max0Init max0InitAvx
#define max0Process max0ProcessAvx
#define ply0Init ply0InitAvx
#define ply0Process ply0ProcessAvx
// Lets a module choose vectors of AVX's width.
#define RYN_DSP_AVX_BUILD 1

#pragma GCC target("avx")
