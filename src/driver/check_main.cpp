// The process entry of velunor-check.
#include "driver/check.h"

int main(int argc, char **argv) {
  return run_check(argc, argv);
}
