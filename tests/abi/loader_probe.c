// SPDX-License-Identifier: MIT
/* Which libortova.so.1 does libtarnel load?  The program links libtarnel
 * only; libtarnel names libortova.so.1 as a dependency, so the loader's
 * search (LD_LIBRARY_PATH first) decides which build is used.
 *
 *   loader_probe DIR            libortova.so.1 must come from DIR
 *   loader_probe DIR alternative  and it must be the alternative build,
 *                                 whose planes are red 11, blue 33 */
#define _GNU_SOURCE
#include <link.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarnel.h"

static char loaded[PATH_MAX];

static int FindOrtova(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  (void)data;
  const char* name = info->dlpi_name;
  const char* base = strrchr(name, '/');
  base = base == NULL ? name : base + 1;
  if (strcmp(base, "libortova.so.1") != 0) return 0;
  if (realpath(name, loaded) == NULL) loaded[0] = '\0';
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char expected[PATH_MAX];
  if (realpath(argv[1], expected) == NULL) {
    fprintf(stderr, "no directory %s\n", argv[1]);
    return 2;
  }
  dl_iterate_phdr(&FindOrtova, NULL);
  if (loaded[0] == '\0') {
    fprintf(stderr, "libortova.so.1 is not loaded\n");
    return 1;
  }
  char* slash = strrchr(loaded, '/');
  if (slash != NULL) *slash = '\0';
  if (strcmp(loaded, expected) != 0) {
    fprintf(stderr, "libortova.so.1 loaded from %s, expected %s\n", loaded, expected);
    return 1;
  }
  if (argc > 2 && strcmp(argv[2], "alternative") == 0) {
    AntiFakeContext* context = AntiFake_Init(674, 468);
    if (context == NULL) {
      fprintf(stderr, "AntiFake_Init failed\n");
      return 1;
    }
    static uint8_t frame[1600 * 1200];
    const int32_t measured = AntiFake_SetImage(context, frame, 1600, 1200, 1);
    const int ok = measured == 1 && context->refRedMean[0] == 11.0f &&
                   context->refBlueMean[2] == 33.0f;
    AntiFake_Free(context);
    if (!ok) {
      fprintf(stderr, "the alternative component was not the one called\n");
      return 1;
    }
  }
  printf("libortova.so.1 from %s\n", loaded);
  return 0;
}
