// One conversion from the command line: converts through the library and prints the run's lines.
// Answers the exit status.
#pragma once

#include "app/run_request.h"

int RunConversion(const RunRequest& run);
