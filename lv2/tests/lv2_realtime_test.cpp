// run() is hard real time: while a host runs the plug-in it makes no heap allocation, takes no
// lock and makes no system call, for every variant, at full and at decimated rates, with the
// headphone stage, with runs of any length and with port changes between runs.
//
// The plug-in is set up and warmed in the test process, then driven in a forked child that
// forbids every system call (a seccomp filter that traps each one and records its number) and
// counts calls of the allocator and of the lock functions, which this executable replaces.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "lv2/tests/lv2_test_host.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<bool> watching{false};
std::atomic<long> allocatorCalls{0};
std::atomic<long> lockCalls{0};

void countAllocation() {
  if (watching.load(std::memory_order_relaxed)) allocatorCalls.fetch_add(1, std::memory_order_relaxed);
}
void countLock() {
  if (watching.load(std::memory_order_relaxed)) lockCalls.fetch_add(1, std::memory_order_relaxed);
}

using MutexFunction = int (*)(pthread_mutex_t*);
using RwlockFunction = int (*)(pthread_rwlock_t*);
// The C library's own lock functions, looked up before any test runs.
const MutexFunction realMutexLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
const MutexFunction realMutexTrylock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
const RwlockFunction realReadLock = reinterpret_cast<RwlockFunction>(dlsym(RTLD_NEXT, "pthread_rwlock_rdlock"));
const RwlockFunction realWriteLock = reinterpret_cast<RwlockFunction>(dlsym(RTLD_NEXT, "pthread_rwlock_wrlock"));

}  // namespace

extern "C" {
void* malloc(size_t size) {
  countAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  countAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  countAllocation();
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  countAllocation();
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
  countAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** slot, size_t alignment, size_t size) {
  countAllocation();
  *slot = __libc_memalign(alignment, size);
  return *slot ? 0 : ENOMEM;
}
void free(void* pointer) {
  if (pointer) countAllocation();
  __libc_free(pointer);
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  countLock();
  return realMutexLock(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  countLock();
  return realMutexTrylock(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
  countLock();
  return realReadLock(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
  countLock();
  return realWriteLock(lock);
}
}

namespace {

constexpr int kRecordedSyscalls = 8;

// What the child reports, in memory shared with the parent.
struct ChildReport {
  int filterError;  // errno of installing the filter, 0 when it was installed
  int finished;
  long systemCalls;
  long systemCallNumbers[kRecordedSyscalls];
  long allocatorCalls;
  long lockCalls;
};

ChildReport* report = nullptr;

// A trapped system call: record it and let it fail with ENOSYS.
void onSystemCall(int, siginfo_t* info, void* context) {
  if (report->systemCalls < kRecordedSyscalls) report->systemCallNumbers[report->systemCalls] = info->si_syscall;
  ++report->systemCalls;
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

// Allows only the return from the trap handler and the final exit; traps everything else.
int forbidSystemCalls() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  struct sigaction action {};
  action.sa_sigaction = onSystemCall;
  action.sa_flags = SA_SIGINFO;
  if (sigaction(SIGSYS, &action, nullptr) != 0) return errno;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return errno;
  return 0;
}

// Runs work in a forked child under the watch and returns what the child saw. A watch that cannot
// be installed (filterError) or a child that died (finished 0) is for the caller to report.
ChildReport watchInChild(const std::function<void()>& work, int* status) {
  void* shared = mmap(nullptr, sizeof(ChildReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return ChildReport{errno, 0, 0, {}, 0, 0};
  report = new (shared) ChildReport{};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    report->filterError = forbidSystemCalls();
    if (report->filterError == 0) {
      allocatorCalls = 0;
      lockCalls = 0;
      watching = true;
      work();
      watching = false;
      report->allocatorCalls = allocatorCalls;
      report->lockCalls = lockCalls;
      report->finished = 1;
    }
    syscall(SYS_exit_group, 0);
  }
  *status = -1;
  if (child > 0) waitpid(child, status, 0);
  const ChildReport seen = *report;
  munmap(shared, sizeof(ChildReport));
  return seen;
}

std::string numbersOf(const ChildReport& seen) {
  std::string numbers;
  for (long i = 0; i < std::min<long>(seen.systemCalls, kRecordedSyscalls); ++i)
    numbers += " " + std::to_string(seen.systemCallNumbers[i]);
  return numbers;
}

struct RunSetup {
  const char* uri;
  int rateHz;
  bool headphones;
};

// The runs the child makes: every kind of length, with port changes in between that make the
// core re-apply its parameters (levels, mode, switches, listening) and power crossfades.
void drive(Lv2TestPlugin& plugin, const std::vector<float>& in, std::vector<float>& out) {
  const int lengths[] = {1, 1, 3, 64, 511, 512, 4096, 16389, 1, 7, 4095};
  int step = 0;
  for (int pass = 0; pass < 3; ++pass)
    for (int frames : lengths) {
      plugin.run(in.data(), out.data(), frames);
      switch (step++ % 5) {
        case 0: plugin.control("fidelity") = static_cast<float>((step * 37) % 128); break;
        case 1: plugin.control("mode") = static_cast<float>(1 + step % 3); break;
        case 2: plugin.control("ambience_on") = static_cast<float>(step % 2); break;
        case 3: plugin.control("listening") = static_cast<float>(step % 2); break;
        default: plugin.control("power") = step % 4 == 0 ? 0.0f : 1.0f; break;
      }
    }
}

TEST(Lv2RealtimeTest, RunMakesNoAllocationLockOrSystemCall) {
  const RunSetup setups[] = {{"urn:ryn:lv2:stereo", 44100, false}, {"urn:ryn:lv2:stereo", 48000, true},
                             {"urn:ryn:lv2:stereo", 96000, false}, {"urn:ryn:lv2:stereo", 192000, false},
                             {"urn:ryn:lv2:mono", 44100, false},   {"urn:ryn:lv2:5.1", 48000, true},
                             {"urn:ryn:lv2:7.1", 44100, false},    {"urn:ryn:lv2:7.1", 96000, false}};
  for (const RunSetup& s : setups) {
    SCOPED_TRACE(::testing::Message() << s.uri << " at " << s.rateHz << " Hz" << (s.headphones ? ", headphones" : ""));
    Lv2TestPlugin plugin(s.uri, s.rateHz);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    plugin.control("listening") = s.headphones ? 1.0f : 0.0f;
    const std::vector<float> in = soundingSignal(16389, plugin.channels(), 5);
    std::vector<float> out(in.size());
    plugin.run(in.data(), out.data(), 4096);  // the first run, as a host's warm-up

    int status = 0;
    const ChildReport seen = watchInChild([&] { drive(plugin, in, out); }, &status);
    if (seen.filterError != 0) GTEST_SKIP() << "cannot install a seccomp filter here: " << seen.filterError;
    ASSERT_TRUE(WIFEXITED(status) && seen.finished) << "the child died (status " << status << ")";
    EXPECT_EQ(0, seen.systemCalls) << "system calls made by run(), by number:" << numbersOf(seen);
    EXPECT_EQ(0, seen.allocatorCalls) << "allocator calls made by run()";
    EXPECT_EQ(0, seen.lockCalls) << "lock calls made by run()";
  }
}

// The watch itself works: the same child set-up sees an allocation, a lock and a system call.
TEST(Lv2RealtimeTest, TheWatchSeesWhatItForbids) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  int status = 0;
  const ChildReport seen = watchInChild(
      [&] {
        void* volatile block = malloc(32);
        free(block);
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
        getppid();
      },
      &status);
  if (seen.filterError != 0) GTEST_SKIP() << "cannot install a seccomp filter here: " << seen.filterError;
  ASSERT_TRUE(WIFEXITED(status) && seen.finished);
  EXPECT_EQ(1, seen.systemCalls) << "getppid; seen:" << numbersOf(seen);
  EXPECT_EQ(2, seen.allocatorCalls);
  EXPECT_EQ(1, seen.lockCalls);
}

}  // namespace
