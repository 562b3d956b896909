// Hot loops built for more than one instruction set, the best one picked when
// the program loads.
#pragma once

// GCC clones a function template for each target like any other function;
// clang cannot yet, and builds such templates for the baseline target only.
#if defined(__clang__)
#define MIRELVA_TEMPLATE_CLONES
#else
#define MIRELVA_TEMPLATE_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
