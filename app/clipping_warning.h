// The warning for a range that the record clips: the user named frames or points that the file does
// not have, and learns what is exported instead.
#pragma once

#include "app/run_request.h"
#include "wfm/quen_wfm_base.h"

// Prints one warning line on the error stream for each named range that the writers will clip.
// Answers whether the writers will read past the end of the record (a first point or frame beyond
// it): the values missing there say nothing about the file.
bool WarnAboutClipping(QuenWfmBase& waveform, const RunRequest& run);
