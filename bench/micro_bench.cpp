// Micro-benchmarks: number rendering, and the report stage on a large profile in memory.
#include "decode/decode.h"
#include "profile_builder.h"
#include "report/report.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct NullSink {
  std::FILE *file = std::fopen("/dev/null", "w");
  std::unique_ptr<Output> out = std::make_unique<Output>();
  NullSink() { out->stream = file; }
  ~NullSink() {
    flush_output(*out);
    std::fclose(file);
  }
};

void BM_put_number_e(benchmark::State &state) {
  NullSink sink;
  std::int32_t raw = 0x0000F6D6;
  for (auto _ : state) {
    put_number_e(*sink.out, raw / 65536.0);
    raw = raw * 1103515245 + 12345; // every magnitude and sign, cheaply
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_put_number_e);

// The tags of the benchmark profile: every family, cycling, sharing data per family.
ProfileImage large_image(std::size_t entries) {
  const Tag families[] = {
      {sig4("A2B0"), lut16_type(3, 3, 17, 256, 256)},
      {sig4("wtpt"), xyz_type(0.9642, 1.0, 0.8249)},
      {sig4("rTRC"), curve_type(1, {0x0233})},
      {sig4("cprt"), text_type("No copyright: use freely.")},
      {sig4("desc"), text_description_type("Large benchmark profile")},
      {sig4("kTRC"), curve_type(0)},
  };
  ProfileSpec spec;
  for (std::size_t i = 0; i < entries; ++i) {
    Tag tag = families[i % 6];
    if (i >= 6) {
      tag.data.clear();
      tag.same_data_as = i % 6;
    }
    spec.tags.push_back(tag);
  }
  const Bytes file = build_profile(spec);
  ProfileImage image;
  image.size = static_cast<std::uint32_t>(file.size());
  image.bytes.reset(static_cast<std::uint8_t *>(std::malloc(image.size)));
  std::memcpy(image.bytes.get(), file.data() + 4, file.size() - 4);
  return image;
}

void BM_report_large(benchmark::State &state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const ProfileImage image = large_image(entries);
  NullSink sink;
  for (auto _ : state) {
    report_header(image, *sink.out);
    report_tags(image, *sink.out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_report_large)->Arg(500000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
