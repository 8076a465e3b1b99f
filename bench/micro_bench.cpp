// Micro-benchmarks: number rendering, and the report stage on a large profile in memory.
#include "render/output.h"
#include "driver/driver.h"
#include "large_profile.h"
#include "report/report.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct NullSink {
  // Declared before out, because members initialise in declaration order and out is built from
  // this handle.
  std::FILE *file = std::fopen("/dev/null", "w");
  OutputPtr out = new_output(file);
  ~NullSink() {
    // Flushed while the file is still open; out itself is destroyed only after this body ends.
    flush_output(*out);
    std::fclose(file);
  }
};

void BM_put_number_e(benchmark::State &state) {
  char line[line_room];
  std::uint32_t bits = 0x0000F6D6;
  for (auto _ : state) {
    benchmark::DoNotOptimize(put_number_e(line, Fixed16{static_cast<std::int32_t>(bits)}));
    // Unsigned wraparound keeps this defined, and with these constants all 2^32 patterns come up
    // before one repeats.
    bits = bits * 1103515245u + 12345u; // every magnitude and sign, cheaply
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_put_number_e);

ProfileImage large_image(std::size_t entries) {
  const Bytes file = large_profile(entries);
  ProfileImage image;
  image.size = static_cast<std::uint32_t>(file.size());
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(image.size)));
  // Index i of the image holds file byte i + 4, so the tag count at file offset 128 lands at 124,
  // while image.size still counts the whole file.
  std::memcpy(image.bytes.get(), file.data() + 4, file.size() - 4);
  return image;
}

void BM_report_large(benchmark::State &state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  // Built once, outside the timed loop.
  const ProfileImage image = large_image(entries);
  NullSink sink;
  for (auto _ : state) {
    report_header(image, *sink.out);
    report_tags(image, *sink.out);
  }
  // Items are tag entries, so the rate reads as entries per second, header time included.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_report_large)->Arg(500000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
