#!/usr/bin/env bash
# Builds the Debian package, lints it, installs it on this machine, uses it as a user would, removes
# it and checks that no file of it is left. Needs root, dpkg-dev, lintian, man-db and bash-completion.
#
#   .ci/check_package.sh      (after `cmake --workflow --preset default`)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/install_expectations.sh

version=$(built_version)
deb_name=morvane_${version}_$(dpkg --print-architecture).deb
python_deb_name=python3-$deb_name
rm -f build/package/*morvane_*.deb build/default/*morvane_*.deb
cmake --workflow --preset package >/dev/null
# `cpack -G DEB` in the tree of the tests makes the same package, unhardened.
(cd build/default && cpack -G DEB >/dev/null)
deb=build/package/$deb_name
# The Python package comes with the package build, when pybind11 and Python's headers were found.
python_deb=build/package/$python_deb_name
with_python=
[ -n "$(python_files build/package)" ] && with_python=1

# Fails unless DEB is lint-free of errors and warnings and holds exactly the expected files.
expect_sound_package() {
  local deb=$1 packaged expected
  [ -f "$deb" ] || { echo "no $deb" >&2; return 1; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "the Version of $deb is not $version" >&2; return 1; }
  [ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] || { echo "$deb does not recommend bash-completion" >&2; return 1; }
  # A warning fails too: every one that lintian gives today is fixed.
  lintian --fail-on error,warning --display-info "$deb"
  # The MAT files' library is loaded at run time, so the build names its package.
  dpkg-deb -f "$deb" Depends | grep -q 'libmatio[0-9]' || { echo "$deb does not depend on libmatio" >&2; return 1; }
  packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | sort)
  expected=$(DEBIAN_LAYOUT=1 program_files | tr ' ' '\n' | sort)
  if [ "$packaged" != "$expected" ]; then
    echo "contents of $deb differ (< expected, > packaged):" >&2
    diff <(echo "$expected") <(echo "$packaged") >&2 || true
    return 1
  fi
}

# Fails unless DEB, the Python package, is lint-free, depends on numpy and on the Python that it
# was built for, and holds exactly the expected files.
expect_sound_python_package() {
  local deb=$1 build=$2 depends packaged expected
  [ -f "$deb" ] || { echo "no $deb" >&2; return 1; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "the Version of $deb is not $version" >&2; return 1; }
  lintian --fail-on error,warning --display-info "$deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  local python
  python=$(/usr/bin/python3 -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
  for dependency in python3-numpy "python3 (>= $python~)" 'python3 (<< ' 'libmatio[0-9]'; do
    grep -q -- "$dependency" <<<"$depends" || { echo "$deb does not depend on $dependency: $depends" >&2; return 1; }
  done
  packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | sort)
  expected=$(DEBIAN_LAYOUT=1 python_files "$build" | tr ' ' '\n' | sort)
  if [ "$packaged" != "$expected" ]; then
    echo "contents of $deb differ (< expected, > packaged):" >&2
    diff <(echo "$expected") <(echo "$packaged") >&2 || true
    return 1
  fi
}

for package in "$deb" "build/default/$deb_name"; do
  echo "-- lintian and contents of $package"
  expect_sound_package "$package"
done
if [ -n "$with_python" ]; then
  for build in package default; do
    echo "-- lintian and contents of build/$build/$python_deb_name"
    expect_sound_python_package "build/$build/$python_deb_name" "build/$build"
  done
fi

echo "-- dpkg -i"
dpkg -i "$deb" ${with_python:+"$python_deb"}
installed=$(dpkg -L morvane; [ -z "$with_python" ] || dpkg -L python3-morvane)
trap 'dpkg -r python3-morvane morvane >/dev/null 2>&1 || true' EXIT

expect_program_contents /usr
[ "$(morvane --version)" = "morvane $version" ] || { echo "morvane --version does not say $version" >&2; exit 1; }
echo "morvane --version: $(morvane --version)"
# A MAT file, through the libmatio that the package depends on.
mat_dir=$(mktemp -d)
morvane -q -t mat -o "$mat_dir/scope.mat" /usr/share/doc/morvane/examples/scope.wfm
[ "$(head -c 19 "$mat_dir/scope.mat")" = "MATLAB 5.0 MAT-file" ] || { echo "the installed morvane wrote no MAT file" >&2; exit 1; }
rm -rf "$mat_dir"
echo "morvane -t mat: a MAT file, through $(dpkg-deb -f "$deb" Depends | grep -o 'libmatio[0-9]*')"
if [ -f man/morvane.1 ]; then
  [ "$(man -w morvane)" = /usr/share/man/man1/morvane.1.gz ]
  man morvane 2>/dev/null | grep -q . || { echo "man morvane shows nothing" >&2; exit 1; }
  echo "man -w morvane: $(man -w morvane)"
fi
if [ -f completion/morvane.bash ]; then
  # What an interactive shell does on the first Tab after "morvane ": without our file it would
  # fall back to bash-completion's _minimal.
  spec=$(bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader morvane; complete -p morvane')
  case $spec in
    *_minimal* | "") echo "bash does not load the installed completion ($spec)" >&2; exit 1 ;;
  esac
  echo "bash loads the installed completion: $spec"
fi

if [ -n "$with_python" ]; then
  # Debian's interpreter, from a folder where nothing else could provide the package.
  expect_python_package /usr/lib/python3/dist-packages
  echo "import morvane: from /usr/lib/python3/dist-packages, converting as the program does"
fi

echo "-- dpkg -r"
dpkg -r ${with_python:+python3-morvane} morvane
trap - EXIT
left=0
while IFS= read -r path; do
  # Directories that other packages share (/usr, /usr/share/man/man1, ...) rightly stay.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [ "$path" = /usr/share/doc/morvane ] ||
                         [ "$path" = /usr/share/doc/python3-morvane ] ||
                         [ "$path" = /usr/lib/python3/dist-packages/morvane ]; }; then
    echo "left after dpkg -r: $path" >&2
    left=1
  fi
done <<<"$installed"
[ "$left" = 0 ]
echo "package: built, lint-free of errors, installed, used and removed without a trace"
