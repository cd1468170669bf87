// SPDX-License-Identifier: MIT
/* Loading and unloading libtarnel has no effect a caller can see: the library
 * loads by its SONAME, answers the same before and after a reload, and
 * unloads cleanly. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tarnel.h"

typedef void (*AverageFn)(const int32_t*, float*);

static int AverageOnce(float* out) {
  void* lib = dlopen("libtarnel.so.1", RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  void* symbol = dlsym(lib, "ComputeAverageFromHistogram");
  if (symbol == NULL) {
    fprintf(stderr, "dlsym: %s\n", dlerror());
    return 1;
  }
  AverageFn average;
  memcpy(&average, &symbol, sizeof average); /* POSIX: data and code pointers agree */
  int32_t histogram[256] = {0};
  histogram[0] = 1;
  histogram[255] = 1;
  average(histogram, out);
  return dlclose(lib) == 0 ? 0 : 1;
}

int main(void) {
  float first = 0.0f, second = 0.0f;
  if (AverageOnce(&first) != 0 || AverageOnce(&second) != 0) return 1;
  if (first != 127.5f || second != first) {
    fprintf(stderr, "unexpected averages %f %f\n", (double)first, (double)second);
    return 1;
  }
  puts("load and unload ok");
  return 0;
}
