# Run by CPack on the staged trees of the Debian packages, before packing them: puts them in the
# form that Debian wants. A program and an extension without the compiler's notes; a gzipped man
# page; the licence as the machine-readable copyright file; a gzipped changelog; the Python package
# where Debian's interpreters all look. `cmake --install` keeps the plain form.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# With the Python package, each package has a staged tree of its own, named after its component.
if(CPACK_MORVANE_PYTHON)
  set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/Unspecified${CPACK_PACKAGING_INSTALL_PREFIX})
else()
  set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
endif()
set(doc ${root}/${CPACK_MORVANE_DOCDIR})

# -n keeps the name and time out of the archive, so that the package is reproducible.
function(gzip_into source target)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# What dh_strip removes beyond CPack's strip.
function(strip_notes binary)
  execute_process(COMMAND ${CPACK_MORVANE_STRIP} --remove-section=.comment --remove-section=.note ${binary}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# A package's own copyright file and changelog.
function(add_package_docs doc)
  file(COPY ${CPACK_MORVANE_DEBIAN_DIR}/copyright DESTINATION ${doc})
  gzip_into(${CPACK_MORVANE_DEBIAN_DIR}/changelog ${doc}/changelog.gz)
endfunction()

strip_notes(${root}/bin/morvane)

set(man_page ${root}/${CPACK_MORVANE_MANDIR}/man1/morvane.1)
if(EXISTS ${man_page})
  gzip_into(${man_page} ${man_page}.gz)
  file(REMOVE ${man_page})
endif()

file(REMOVE ${doc}/LICENSE)
add_package_docs(${doc})

if(NOT CPACK_MORVANE_PYTHON)
  return()
endif()
set(python_root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/python${CPACK_PACKAGING_INSTALL_PREFIX})
# As dh_python3 does: a build for /usr/local installs into lib/python3.X, which Debian's
# interpreters of other versions would not see.
file(GLOB versioned_site LIST_DIRECTORIES true ${python_root}/lib/python3.*/dist-packages)
if(versioned_site)
  file(MAKE_DIRECTORY ${python_root}/lib/python3)
  file(RENAME ${versioned_site} ${python_root}/lib/python3/dist-packages)
  file(GLOB versioned_lib LIST_DIRECTORIES true ${python_root}/lib/python3.*)
  file(REMOVE_RECURSE ${versioned_lib})
endif()
file(GLOB extensions ${python_root}/lib/python3/dist-packages/morvane/*.so)
foreach(extension ${extensions})
  strip_notes(${extension})
endforeach()
add_package_docs(${python_root}/${CPACK_MORVANE_PYTHON_DOCDIR})
