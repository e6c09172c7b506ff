#pragma once

#include <cstdio>
#include <cstdlib>

namespace dalmora::fuzz {

// A broken promise of the code under test: told, then the run ends as a crash would, so that the
// fuzzer keeps the input that did it.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void require(bool promise, const char* what) {
    if (!promise) finding(what);
}

}  // namespace dalmora::fuzz
