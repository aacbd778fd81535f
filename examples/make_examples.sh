#!/usr/bin/env bash
# Regenerates the example waveform files with our own builder (build the default preset first).
set -euo pipefail
cd "$(dirname "$0")/.."
make_wfm=build/default/make_wfm
"$make_wfm" examples/scope.wfm --points 2000 --encoding int16 --scale 0.0005 --offset 0 \
  --interval 1e-6 --hoffset -5e-4 --label CH1 --pattern sine
"$make_wfm" examples/bigendian_v2.wfm --version 2 --big-endian --points 500 --frames 4 --encoding int8 \
  --scale 0.02 --interval 2e-9 --hoffset -2e-7 --label CH2 --pattern ramp
"$make_wfm" examples/database.wfm --database --columns 40 --rows 16 --storage 4 \
  --interval 1e-5 --hoffset -2e-4 --vinterval 0.25 --voffset -2 --pattern random
# Four frames of a sine, each a little later in phase, and a database of the hits of a sine trace:
# the overlay and the persistence display of the README's pictures.
"$make_wfm" examples/frames.wfm --points 1000 --frames 4 --encoding int16 --scale 0.0001 \
  --interval 1e-6 --hoffset -2e-4 --label CH3 --pattern sine
"$make_wfm" examples/persistence.wfm --database --columns 100 --rows 48 --storage 4 \
  --interval 2e-6 --hoffset -1e-4 --vinterval 0.05 --voffset -1.2 --pattern sine
