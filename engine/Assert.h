#pragma once
// Programming errors: a broken invariant stops the program with a message.
// Recoverable errors at the edges (files, stored values, network answers) are logged and
// answered with a fallback instead; failures the backend reports are returned as values.

#include <cstdio>
#include <cstdlib>

#define PEBBLE_ASSERT(cond, msg)                                                                        \
    do {                                                                                                \
        if (!(cond)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", __FILE__, __LINE__, #cond, msg); \
            std::abort();                                                                               \
        }                                                                                               \
    } while (false)
