// An input that cannot seek (a pipe, a FIFO, a terminal) copied to an unnamed temporary file, so
// that it can be read like any file. The copy has no name: it goes with its last descriptor.
#pragma once

// Copies everything `source` delivers up to its end and answers a descriptor of the copy, positioned
// at its start, or -1 with errno set. `source` stays open.
int CopyToUnnamedFile(int source);
