// SPDX-License-Identifier: MIT
/* The start-up floor of the tarnel program: a C program that loads
 * libtarnel and libortova (the loader maps both and runs their
 * initialisers) and exits.  Taking one address from each library keeps both
 * among the program's needed libraries whatever the linker's defaults. */
#include <ortova.h>
#include <tarnel.h>

int main(void) {
  void (*volatile tarnel_function)(AntiFakeContext*) = AntiFake_Free;
  int32_t (*volatile ortova_function)(ortova_rectifier*) = ortova_free;
  return tarnel_function == 0 || ortova_function == 0;
}
