#include "app/command_line.h"
#include "platform/thread_memory.h"

int main(int argc, char** argv) {
  thread_memory::ShareArenasAndShrinkStacks();
  return RunCommandLine(argc, argv);
}
