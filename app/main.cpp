/*
 * Starts the program: prepares thread memory, converts the arguments to UTF-8 and returns
 * RunCommandLine's status.
 */
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/program_arguments.h"
#include "platform/thread_memory.h"

int main(int argc, char** argv) {
  morvane::detail::thread_memory::ShareArenasAndShrinkStacks();
  const std::vector<std::string> arguments = morvane::detail::program_arguments::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  // The pointers borrow from `arguments`, which therefore stays unchanged until the run ends.
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  // Ends the list as argv does, without being counted.
  pointers.push_back(nullptr);
  return morvane::cli::RunCommandLine(static_cast<int>(arguments.size()), pointers.data());
}
