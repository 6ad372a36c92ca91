/* The hosts' check: a failed condition is printed with its place and counted in the host's own
 * `failures`, and the host goes on. Written in C, for the C and the C++ hosts alike. */
#ifndef CORVANE_TESTS_HOST_CHECK_H
#define CORVANE_TESTS_HOST_CHECK_H

#include <stdio.h>

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

#endif
