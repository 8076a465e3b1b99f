// The process entry of velunor-lookup.
#include "driver/lookup.h"

int main(int argc, char **argv) {
  return run_lookup(argc, argv);
}
