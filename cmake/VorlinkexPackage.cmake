# The installed CMake package: find_package(vorlinkex CONFIG) gives vorlinkex::vorlinkex.
include(CMakePackageConfigHelpers)

set(VORLINKEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorlinkex)

# Only the libraries are exported: the warning flags (vorlinkex_warnings) and the internal
# targets are the build's own and reach no consumer.
install(EXPORT vorlinkexTargets
  NAMESPACE vorlinkex::
  DESTINATION ${VORLINKEX_CMAKE_DIR})

configure_package_config_file(
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/vorlinkexConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vorlinkexConfig.cmake
  INSTALL_DESTINATION ${VORLINKEX_CMAKE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/vorlinkexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/vorlinkexConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/vorlinkexConfigVersion.cmake
  DESTINATION ${VORLINKEX_CMAKE_DIR})
