// An archiver that fails: writes nothing and exits with an error, as a damaged or wrong archiver
// program does. The fault scenarios install it in place of the real one.
#include <cstdio>

int main() {
  std::fputs("failing_archiver: refusing to work\n", stderr);
  return 3;
}
