# The Debian package: `cpack -G DEB` in a build tree configured with MORVANE_DEBIAN_LAYOUT (the
# "package" preset does both) makes morvane_<version>_<arch>.deb.
set(MORVANE_PACKAGE_MAINTAINER "Morvane developers <morvane@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

if(MORVANE_DEBIAN_LAYOUT)
  # Debian wants the licence as a machine-readable copyright file and a gzipped changelog.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE MORVANE_LICENSE_TEXT)
  string(STRIP "${MORVANE_LICENSE_TEXT}" MORVANE_LICENSE_TEXT)
  string(REGEX REPLACE "\n\n" "\n.\n" MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
  string(REGEX REPLACE "\n" "\n " MORVANE_LICENSE_TEXT "${MORVANE_LICENSE_TEXT}")
  configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The date honours SOURCE_DATE_EPOCH, for reproducible packages.
  string(TIMESTAMP MORVANE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
  set(MORVANE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(OUTPUT ${MORVANE_CHANGELOG_GZ}
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${MORVANE_CHANGELOG_GZ}
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(morvane_debian_changelog ALL DEPENDS ${MORVANE_CHANGELOG_GZ})
  install(FILES ${MORVANE_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert oscilloscope waveform files to text")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary on the first line and this below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Morvane converts a waveform file recorded by a digital oscilloscope (.wfm,
versions 1 to 3, either byte order) into text that a spreadsheet or a
mathematics package imports: comma- or tab-separated tables with the
record's description beside the data, or bare columns and matrices of
numbers. It reads acquired waveforms of one or more frames and waveform
databases, scales raw samples with the file's scale and offset, and writes
exact decimal text.")

include(CPack)
