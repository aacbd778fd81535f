# morvane_loaded_library(PREFIX NAME HINTS): a shared library that the program loads by its soname
# when it first needs it, instead of linking it. Sets PREFIX_SONAME, the name with the major
# version that its interface is (libcairo.so.2), and PREFIX_PACKAGE, the Debian package that
# holds it: Debian names a library's package by its soname, libmatio.so.11 is in libmatio11.
function(morvane_loaded_library prefix name hints)
  find_library(${prefix}_LIBRARY NAMES ${name} HINTS ${hints} REQUIRED)
  file(REAL_PATH ${${prefix}_LIBRARY} file)
  get_filename_component(file ${file} NAME)
  string(REGEX MATCH "^lib${name}\\.so\\.[0-9]+" soname ${file})
  if(NOT soname)
    message(FATAL_ERROR "no versioned ${name} shared library beside ${${prefix}_LIBRARY}")
  endif()
  string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" package ${soname})
  message(STATUS "${name}: ${soname}, in the Debian package ${package}")
  set(${prefix}_SONAME ${soname} PARENT_SCOPE)
  set(${prefix}_PACKAGE ${package} PARENT_SCOPE)
endfunction()
