# The Windows release: `cpack --preset windows` makes morvane-VERSION-win64.zip, whose one folder of
# that name holds morvane.exe, the README, the licence and the examples (cmake/install_rules.cmake).
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
