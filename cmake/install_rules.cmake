# What `cmake --install` puts where: the program, its man page, its bash completion and its docs.
# Nothing from the tests, the fuzzer or the benchmarks is installed.
include(GNUInstallDirs)

set(MORVANE_EXAMPLE_FILES examples/scope.wfm examples/bigendian_v2.wfm examples/database.wfm
  examples/frames.wfm examples/persistence.wfm)

if(WIN32)
  # On Windows everything is in one folder, as the ZIP unpacks it: morvane.exe beside its README,
  # its licence and the examples. No man page or completion: the system has no reader of them.
  install(TARGETS morvane RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES ${MORVANE_EXAMPLE_FILES} DESTINATION examples)
  return()
endif()

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(MORVANE_MAN_PAGE ${PROJECT_SOURCE_DIR}/man/morvane.1)
# The Debian package gzips it (cmake/debian_layout.cmake).
if(EXISTS ${MORVANE_MAN_PAGE})
  install(FILES ${MORVANE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# bash-completion loads a command's completion on demand from a file named after the command.
set(MORVANE_COMPLETION ${PROJECT_SOURCE_DIR}/completion/morvane.bash)
if(EXISTS ${MORVANE_COMPLETION})
  install(FILES ${MORVANE_COMPLETION}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME morvane)
endif()

# The Debian package carries the licence in its copyright file instead.
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${MORVANE_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
