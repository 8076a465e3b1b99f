// The process entry.
#include "driver/driver.h"

int main(int argc, char **argv) {
  return run_report(argc, argv);
}
