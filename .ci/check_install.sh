#!/usr/bin/env bash
# Installs the default build into a staging prefix and checks the installed tree file by file:
# exactly the expected files, each with the content it was installed from, and a program that runs.
#
#   .ci/check_install.sh      (after `cmake --workflow --preset default`)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/install_expectations.sh

stage=$PWD/build/stage
rm -rf "$stage"
cmake --install build/default --prefix "$stage" >/dev/null

expect_installed_tree "$stage" $(program_files)
expect_program_contents "$stage"
echo "staged install: $(program_files | wc -w) files as expected"
