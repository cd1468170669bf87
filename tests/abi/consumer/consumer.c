#include <stdio.h>

#include <tarnel.h>

int main(void) {
  const uint8_t image[4] = {10, 20, 30, 40};
  int32_t histogram[256];
  ComputeHistogram(image, 2, 2, 0, 0, 2, 2, histogram);
  float average = 0.0f;
  ComputeAverageFromHistogram(histogram, &average);
  if (average != 25.0f) {
    fprintf(stderr, "unexpected average %f\n", (double)average);
    return 1;
  }
  puts("consumer ok");
  return 0;
}
