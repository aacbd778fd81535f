# What `cmake --install` puts where: the program, its man page, its bash completion and its docs.
# Nothing from the tests, the fuzzer or the benchmarks is installed.
include(GNUInstallDirs)

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(MORVANE_MAN_PAGE ${PROJECT_SOURCE_DIR}/man/morvane.1)
if(EXISTS ${MORVANE_MAN_PAGE})
  if(MORVANE_DEBIAN_LAYOUT)
    # -n keeps the name and time out of the archive, so that the package is reproducible.
    set(MORVANE_MAN_PAGE_GZ ${CMAKE_BINARY_DIR}/man/morvane.1.gz)
    add_custom_command(OUTPUT ${MORVANE_MAN_PAGE_GZ}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND gzip -9 -n -c ${MORVANE_MAN_PAGE} > ${MORVANE_MAN_PAGE_GZ}
      DEPENDS ${MORVANE_MAN_PAGE}
      VERBATIM)
    add_custom_target(morvane_man_page ALL DEPENDS ${MORVANE_MAN_PAGE_GZ})
    install(FILES ${MORVANE_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${MORVANE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# bash-completion loads a command's completion on demand from a file named after the command.
set(MORVANE_COMPLETION ${PROJECT_SOURCE_DIR}/completion/morvane.bash)
if(EXISTS ${MORVANE_COMPLETION})
  install(FILES ${MORVANE_COMPLETION}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME morvane)
endif()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A Debian package carries the licence in its copyright file instead.
if(NOT MORVANE_DEBIAN_LAYOUT)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES examples/scope.wfm examples/bigendian_v2.wfm examples/database.wfm
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
