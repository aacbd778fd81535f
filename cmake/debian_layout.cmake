# Run by CPack on the staged tree of the Debian package, before packing it: puts it in the form that
# Debian wants. A program without the compiler's notes; a gzipped man page; the licence as the
# machine-readable copyright file; a gzipped changelog. `cmake --install` keeps the plain form.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_MORVANE_DOCDIR})

# -n keeps the name and time out of the archive, so that the package is reproducible.
function(gzip_into source target)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# What dh_strip removes beyond CPack's strip.
execute_process(COMMAND ${CPACK_MORVANE_STRIP} --remove-section=.comment --remove-section=.note ${root}/bin/morvane
  COMMAND_ERROR_IS_FATAL ANY)

set(man_page ${root}/${CPACK_MORVANE_MANDIR}/man1/morvane.1)
if(EXISTS ${man_page})
  gzip_into(${man_page} ${man_page}.gz)
  file(REMOVE ${man_page})
endif()

file(REMOVE ${doc}/LICENSE)
file(COPY ${CPACK_MORVANE_DEBIAN_DIR}/copyright DESTINATION ${doc})
gzip_into(${CPACK_MORVANE_DEBIAN_DIR}/changelog ${doc}/changelog.gz)
