// bench_warm MB: touches MB of fresh memory and frees it again, so the
// pages the next program gets are ones the host has just given this machine.
//
// On a virtual machine that hands its free memory back to the host (free
// page reporting: memory free for about two seconds is returned), the first
// touch of a returned page costs a fault in the host too, and what a run
// pays for that depends on how much memory the runs before it freed in the
// last seconds, not on its own work. With BENCH_WARM=1 the benchmark runs
// this right before each measured run, dd's and the tools' alike, outside
// the time.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_warm MB\n");
    return 2;
  }
  const size_t size = std::strtoull(argv[1], nullptr, 10) << 20;
  if (size == 0) return 0;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  madvise(memory, size, MADV_HUGEPAGE);
  auto* bytes = static_cast<volatile char*>(memory);
  for (size_t at = 0; at < size; at += 4096) bytes[at] = 1;
  munmap(memory, size);
  return 0;
}
