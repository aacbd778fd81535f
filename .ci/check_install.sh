#!/usr/bin/env bash
# Installs into staging prefixes and checks the installed trees file by file: exactly the expected
# files, each with the content it was installed from, and a program that runs. Then builds the
# example consumer against the staged library package and runs it on a shipped example.
#
#   .ci/check_install.sh      (after `cmake --workflow --preset default`)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/install_expectations.sh

echo "-- the program alone"
stage=$PWD/build/stage
rm -rf "$stage"
cmake --install build/default --prefix "$stage" >/dev/null
expect_installed_tree "$stage" $(program_files) $(python_files build/default)
expect_program_contents "$stage"
echo "staged install: $(program_files | wc -w) + $(python_files build/default | wc -w) files as expected"
if [ -n "$(python_files build/default)" ]; then
  expect_python_package "$stage/$(python_site build/default)"
  echo "import morvane: from $stage/$(python_site build/default), converting as the program does"
fi

echo "-- with the library"
library_stage=$PWD/build/stage-library
rm -rf "$library_stage"
# The README's commands.
cmake --preset library >/dev/null
cmake --build --preset library >/dev/null
cmake --install build/library --prefix "$library_stage" >/dev/null
expect_installed_tree "$library_stage" $(program_files) $(library_files) $(python_files build/library)
expect_program_contents "$library_stage"
for header in morvane/*.h; do cmp "$header" "$library_stage/include/$header"; done
.ci/check_symbols.sh "$library_stage"
cmp build/library/generated/morvane/version.h "$library_stage/include/morvane/version.h"
echo "staged install with the library: $(program_files | wc -w) + $(library_files | wc -w) files as expected"

echo "-- the example consumer against the staged package"
.ci/check_consumer.sh "$library_stage"
