// Loading and saving a 1 MiB image as Intel HEX.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "hexfile/file_loader.h"

namespace {

using slotex::hexfile::TFileLoader;
using slotex::hexfile::THexList;

// 1 << 20 = 1048576 bytes; it is also the byte count reported per iteration.
constexpr std::uint32_t kSize = 1 << 20;

// Fills each address with the top byte of a 32-bit linear congruential generator that wraps modulo
// 2^32 and always starts from x = 1, so the data is varied but the same on every run. The low bits
// of such a generator repeat with a short period.
THexList makeImage() {
  THexList image;
  image.SetSize(kSize);
  std::uint32_t x = 1;
  for (std::uint32_t a = 0; a < kSize; ++a) {
    x = x * 1664525 + 1013904223;
    image.SetValue(a, static_cast<std::uint8_t>(x >> 24));
  }
  return image;
}

// Save and load share this one file, and each save overwrites it.
std::filesystem::path benchFile() {
  return std::filesystem::temp_directory_path() / "slotex-bench-1mib.hex";
}

void BM_SaveIntel1MiB(benchmark::State& state) {
  THexList image = makeImage();
  const TFileLoader loader;
  for (auto _ : state) {
    // A nonzero return is treated as a failure.
    if (loader.SaveHexFile(benchFile(), image, slotex::hexfile::kSaveIntel) != 0)
      state.SkipWithError("save failed");
  }
  // Throughput counts image bytes, not the length of the HEX text written.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_SaveIntel1MiB)->Unit(benchmark::kMillisecond);

void BM_LoadIntel1MiB(benchmark::State& state) {
  THexList image = makeImage();
  const TFileLoader loader;
  // Saved once, before the loop, so only loading is timed; the result is not checked here.
  loader.SaveHexFile(benchFile(), image, slotex::hexfile::kSaveIntel);
  THexList target;
  // The target is sized to the image before it is loaded into.
  target.SetSize(kSize);
  for (auto _ : state) {
    if (loader.LoadHexFile(benchFile(), target) != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
  std::filesystem::remove(benchFile());
}
BENCHMARK(BM_LoadIntel1MiB)->Unit(benchmark::kMillisecond);

void BM_FormatIntel1MiBInMemory(benchmark::State& state) {
  THexList image = makeImage();
  const TFileLoader loader;
  for (auto _ : state) {
    bool ok = false;
    // DoNotOptimize keeps the formatted text from being discarded by the optimiser.
    benchmark::DoNotOptimize(loader.FormatImage(image, slotex::hexfile::kSaveIntel, ok));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_FormatIntel1MiBInMemory)->Unit(benchmark::kMillisecond);

}  // namespace
