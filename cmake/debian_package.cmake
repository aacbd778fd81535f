# The Debian packages: `cpack -G DEB` in any build tree (the "package" preset also hardens the build)
# makes morvane_<version>_<arch>.deb, the program, and with MORVANE_PYTHON
# python3-morvane_<version>_<arch>.deb, the Python package.
set(MORVANE_PACKAGE_MAINTAINER "Morvane developers <morvane@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

# The copyright file and the changelog that cmake/debian_layout.cmake puts into the package.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE MORVANE_LICENSE_TEXT)
string(STRIP "${MORVANE_LICENSE_TEXT}" MORVANE_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
# The date honours SOURCE_DATE_EPOCH, for reproducible packages.
string(TIMESTAMP MORVANE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_layout.cmake)
set(CPACK_MORVANE_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
set(CPACK_MORVANE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_MORVANE_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_MORVANE_STRIP ${CMAKE_STRIP})
set(CPACK_MORVANE_PYTHON ${MORVANE_PYTHON})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack would put one summary line above the description of every package: each package's
# description starts with its own, and the summary is left at CPack's default, which it leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked, so dpkg-shlibdeps cannot see them; nor the font that the
# pictures are set in, which cairo finds through fontconfig.
set(MORVANE_PROGRAM_DEPENDS "${MORVANE_MATIO_PACKAGE}, ${MORVANE_CAIRO_PACKAGE}, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line is the summary.
set(MORVANE_PROGRAM_DESCRIPTION "convert oscilloscope waveform files to text and arrays
Morvane converts a waveform file recorded by a digital oscilloscope (.wfm,
versions 1 to 3, either byte order) into text that a spreadsheet or a
mathematics package imports: comma- or tab-separated tables with the
record's description beside the data, or bare columns and matrices of
numbers, or arrays that numpy and MATLAB load in one call (NumPy .npy and
MATLAB .mat files). It reads acquired waveforms of one or more frames and
waveform databases, scales raw samples with the file's scale and offset, and
writes exact decimal text.")

if(NOT MORVANE_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${MORVANE_PROGRAM_DEPENDS}")
  # The completion script is loaded by bash-completion; without it the program works all the same.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${MORVANE_PROGRAM_DESCRIPTION}")
  include(CPack)
  return()
endif()

# A package per component: the program is every file installed without one.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified python)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME morvane)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "${MORVANE_PROGRAM_DEPENDS}")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${MORVANE_PROGRAM_DESCRIPTION}")

# The extension holds the library, so it loads the MAT and picture libraries as the program does;
# it is built for one Python, whose numpy it uses.
set(CPACK_MORVANE_PYTHON_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/python3-morvane)
math(EXPR MORVANE_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-morvane)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${MORVANE_PROGRAM_DEPENDS}, python3-numpy, \
python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), \
python3 (<< ${Python3_VERSION_MAJOR}.${MORVANE_PYTHON_NEXT_MINOR})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "read oscilloscope waveform files into numpy arrays
The Python package morvane reads a waveform file recorded by a digital
oscilloscope (.wfm, versions 1 to 3, either byte order) straight into numpy
arrays: the scaled values of its frames, the samples as stored, the times of
the points and the hit counts of a waveform database, read on several
threads. It also converts files as the morvane program does, to every one
of its formats, and makes each conversion a task that Dask can distribute.")

include(CPack)
