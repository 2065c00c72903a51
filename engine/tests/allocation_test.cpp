// Fails when processing a block allocates heap memory, for every supported channel layout.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "common/platform_native.h"
#include "engine/pipeline.h"
#include "engine/tests/engine_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST_F(EngineTest, ProcessingSupportedFormatsAllocatesNothing) {
  nativeCreateWindow(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
  setState(L"byHeadphone", L"0");
  struct {
    int channels, rate;
  } formats[] = {{1, 44100}, {2, 44100}, {2, 96000}, {2, 192000}, {6, 48000}, {8, 48000}};
  for (auto& f : formats) {
    SCOPED_TRACE(testing::Message() << f.channels << " ch, " << f.rate << " Hz");
    beginProcess(f.channels, f.rate);
    std::vector<float> block = testSignal(4096, f.channels, 1);
    // One block first, so the longest block length is already recorded.
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 4096, 1));
    allocations = 0;
    counting = true;
    for (int b = 0; b < 8; ++b) ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 4096, 1));
    counting = false;
    EXPECT_EQ(0, allocations.load());
  }
}
