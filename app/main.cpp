#include "app/command_line.h"
#include "platform/thread_memory.h"

int main(int argc, char** argv) {
  morvane::detail::thread_memory::ShareArenasAndShrinkStacks();
  return morvane::cli::RunCommandLine(argc, argv);
}
