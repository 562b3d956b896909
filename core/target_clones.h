// The one switch for hot loops built for more than one instruction set, the
// best one picked when the program loads.
#pragma once

// GCC clones function templates for each target like any other function;
// clang cannot yet, so its builds (the fuzz build among them) take the
// baseline target only. The thread sanitizer must be running before the
// first function is called, and the loader picks a clone earlier than that.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define MIRELVA_TARGET_CLONES
#else
#define MIRELVA_TARGET_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
