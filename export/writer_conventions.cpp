#include "export/writer_conventions.h"

#include "platform/console.h"

void ReportFileException(const CFileException& exception) {
  char description[128];
  exception.GetErrorMessage(description, sizeof description);
  console::PrintLine(console::Stream::error, {"Morvane: Fatal Error - ", description});
}

const char* GetLineTerminator() { return "\n"; }

int NotifyProgress(double /*fractionDone*/) { return 0; }
