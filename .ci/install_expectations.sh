# What an install must hold, shared by the install and package checks (sourced, not run).

# The examples that an install ships.
shipped_examples="scope.wfm bigendian_v2.wfm database.wfm frames.wfm persistence.wfm"

# The version that CMake gave the build, from the header it generated.
built_version() {
  sed -n 's/^inline constexpr const char kVersion\[\] = "\(.*\)";$/\1/p' build/default/generated/morvane/version.h
}

# The installed files under the prefix, for the source tree as it is: the man page and the
# completion are installed only when the source tree has them. With DEBIAN_LAYOUT=1: the files of
# the Debian package under /usr.
program_files() {
  echo bin/morvane
  echo share/doc/morvane/README.md
  [ "${DEBIAN_LAYOUT:-}" = 1 ] && echo share/doc/morvane/copyright share/doc/morvane/changelog.gz \
    || echo share/doc/morvane/LICENSE
  for example in $shipped_examples; do echo share/doc/morvane/examples/$example; done
  if [ -f man/morvane.1 ]; then
    [ "${DEBIAN_LAYOUT:-}" = 1 ] && echo share/man/man1/morvane.1.gz || echo share/man/man1/morvane.1
  fi
  [ -f completion/morvane.bash ] && echo share/bash-completion/completions/morvane
  return 0
}

# What MORVANE_INSTALL_LIBRARY adds under the prefix.
library_files() {
  echo lib/libmorvane.a
  for header in arrays conversion error export_extent export_settings file_info formats morvane progress request version waveform_file; do
    echo include/morvane/$header.h
  done
  for config in MorvaneConfig MorvaneConfigVersion MorvaneTargets MorvaneTargets-relwithdebinfo; do
    echo lib/cmake/Morvane/$config.cmake
  done
}

# What MORVANE_PYTHON adds under the prefix, for the build tree BUILD: the package morvane as the
# build laid it out, in the build's site directory. Nothing for a build without it. With
# DEBIAN_LAYOUT=1: the files of the python3-morvane package under /usr.
python_files() {
  local build=$1 site
  grep -qx 'MORVANE_PYTHON:BOOL=ON' "$build/CMakeCache.txt" || return 0
  site=$(sed -n 's/^MORVANE_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")
  if [ "${DEBIAN_LAYOUT:-}" = 1 ]; then
    site=lib/python3/dist-packages
    echo share/doc/python3-morvane/copyright share/doc/python3-morvane/changelog.gz
  fi
  for file in $(cd "$build/python/morvane" && ls); do echo "$site/morvane/$file"; done
}

# The directory under the prefix that holds the package morvane of the build tree BUILD.
python_site() {
  sed -n 's/^MORVANE_PYTHON_INSTALL_DIR:STRING=//p' "$1/CMakeCache.txt"
}

# Fails unless the interpreter imports the package morvane from SITE, and converts with it as the
# freshly built program does.
expect_python_package() {
  local site=$1 scratch imported example=$PWD/examples/scope.wfm
  scratch=$(mktemp -d)
  # From elsewhere than the source tree, whose python/ folder holds the package's sources.
  imported=$(cd "$scratch" && PYTHONPATH=$site /usr/bin/python3 -c "import morvane; print(morvane.__file__)")
  [ "$imported" = "$site/morvane/__init__.py" ] || { echo "import morvane found $imported, not $site" >&2; return 1; }
  (cd "$scratch" && PYTHONPATH=$site /usr/bin/python3 -c \
    "import sys, morvane; morvane.convert(sys.argv[1], to='csv', output='module.csv')" "$example")
  build/default/morvane examples/scope.wfm /CSV "$scratch/program.csv" >/dev/null
  cmp "$scratch/module.csv" "$scratch/program.csv"
  # The extension gives the dynamic linker its entry point, and no name of the library that it holds
  # (the standard library's templates keep the default visibility that its headers give them).
  local exported
  exported=$(nm -D --defined-only "$site"/morvane/_morvane*.so | awk '{ print $3 }')
  grep -qx PyInit__morvane <<<"$exported" || { echo "the extension has no PyInit__morvane" >&2; return 1; }
  if grep -q 7morvane <<<"$exported"; then
    echo "the extension exports names of the library:" >&2; grep 7morvane <<<"$exported" | c++filt >&2; return 1
  fi
  rm -rf "$scratch"
}

# Fails unless the files (and symbolic links) under PREFIX are exactly the ones named.
expect_installed_tree() {
  local prefix=$1; shift
  local expected actual
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [ "$expected" != "$actual" ]; then
    echo "installed tree under $prefix differs from the expected one (< expected, > installed):" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    return 1
  fi
}

# Fails unless each installed file has the content of its source, and the installed program
# converts a shipped example to the same bytes as the built one.
expect_program_contents() {
  local prefix=$1 doc=$1/share/doc/morvane
  cmp README.md "$doc/README.md"
  for example in $shipped_examples; do cmp "examples/$example" "$doc/examples/$example"; done
  if [ -f "$doc/LICENSE" ]; then cmp LICENSE "$doc/LICENSE"; fi
  if [ -f "$prefix/share/man/man1/morvane.1" ]; then cmp man/morvane.1 "$prefix/share/man/man1/morvane.1"; fi
  if [ -f "$prefix/share/man/man1/morvane.1.gz" ]; then
    cmp man/morvane.1 <(gzip -dc "$prefix/share/man/man1/morvane.1.gz")
  fi
  local completion=$prefix/share/bash-completion/completions/morvane
  if [ -f "$completion" ]; then cmp completion/morvane.bash "$completion"; fi
  expect_same_conversion "$prefix/bin/morvane" "$doc/examples/scope.wfm"
}

# Fails unless PROGRAM converts WFM to /CSV exactly as the freshly built program does.
expect_same_conversion() {
  local program=$1 wfm=$2 scratch
  scratch=$(mktemp -d)
  "$program" "$wfm" /CSV "$scratch/installed.csv" >/dev/null
  build/default/morvane "$wfm" /CSV "$scratch/built.csv" >/dev/null
  cmp "$scratch/installed.csv" "$scratch/built.csv"
  [ -s "$scratch/installed.csv" ]
  rm -rf "$scratch"
}
