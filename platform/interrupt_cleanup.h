// Removal of an unfinished output file when the process is interrupted (SIGINT, SIGTERM, SIGHUP).
// One path at a time can be armed; the handler unlinks it and then lets the signal take its
// default effect, so the exit status still tells that the run was interrupted.
#pragma once

namespace interrupt_cleanup {

// Installs the handlers, and makes a file-size limit an ordinary write error (SIGXFSZ ignored).
void InstallHandlers();

// Arms the path to remove on interruption; an empty path disarms.
void Arm(const char* path);
void Disarm();

}  // namespace interrupt_cleanup
