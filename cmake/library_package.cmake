# With MORVANE_INSTALL_LIBRARY: the static library, its public headers and a CMake package, so that
# another project can say find_package(Morvane) and link Morvane::morvane.
if(NOT MORVANE_INSTALL_LIBRARY)
  return()
endif()

include(CMakePackageConfigHelpers)

# A static library may end up in a consumer's shared library.
set_target_properties(morvane_core PROPERTIES POSITION_INDEPENDENT_CODE ON EXPORT_NAME morvane)
target_include_directories(morvane_core INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS morvane_core EXPORT MorvaneTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
  morvane/arrays.h
  morvane/conversion.h
  morvane/error.h
  morvane/export_extent.h
  morvane/export_settings.h
  morvane/file_info.h
  morvane/formats.h
  morvane/morvane.h
  morvane/progress.h
  morvane/request.h
  morvane/waveform_file.h
  ${CMAKE_BINARY_DIR}/generated/morvane/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/morvane)

set(MORVANE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)
install(EXPORT MorvaneTargets NAMESPACE Morvane:: DESTINATION ${MORVANE_PACKAGE_DIR})
configure_package_config_file(cmake/MorvaneConfig.cmake.in ${CMAKE_BINARY_DIR}/MorvaneConfig.cmake
  INSTALL_DESTINATION ${MORVANE_PACKAGE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/MorvaneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/MorvaneConfig.cmake ${CMAKE_BINARY_DIR}/MorvaneConfigVersion.cmake
  DESTINATION ${MORVANE_PACKAGE_DIR})
