#!/usr/bin/env bash
# Regenerates the README's pictures from the shipped examples (build the default preset first):
# a waveform, an overlay of frames and a database's persistence display, small enough to commit.
set -euo pipefail
cd "$(dirname "$0")/.."
morvane=build/default/morvane
"$morvane" -q -t png --size 800x400 -o docs/waveform.png examples/scope.wfm
"$morvane" -q -t png --size 800x400 -o docs/frames.png examples/frames.wfm
"$morvane" -q -t png --size 800x400 -o docs/database.png examples/persistence.wfm
