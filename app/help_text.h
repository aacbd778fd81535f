// The help and version texts, on the standard output.
#pragma once

void PrintHelp();
void PrintVersion();
