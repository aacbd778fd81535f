// What every writer shares: the line end, the file-error line and the progress hook.
#pragma once

#include "platform/file_exception.h"

// Prints "Morvane: Fatal Error - " and the error's description on the error stream.
void ReportFileException(const CFileException& exception);

// Every line ends with this text; the text-mode output file turns it into CR LF.
const char* GetLineTerminator();

// Called by the database writers after each line; 0 means continue, and it always answers 0.
int NotifyProgress(double fractionDone);
