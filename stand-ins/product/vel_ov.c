/* VelOv.exe: a stand-in for the product's on-screen program. The library
 * only looks for it ("VelOv.exe" in the install folder answers
 * velIsUIApplicationSupported); started by hand, it says what it is. */
#include <stdio.h>

int main(void) {
  puts("VelOv.exe: the stand-in for the product's on-screen program. The library finds it in the install folder "
       "(velIsUIApplicationSupported); it shows nothing.");
  return 0;
}
