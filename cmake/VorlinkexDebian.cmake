# The Debian package: `cpack -G DEB` in a build folder makes vorlinkex_<version>_<arch>.deb of what
# `cmake --install` installs (the libraries, the headers, the CMake package, the programs, the sandbox
# with its sample files, the jar when it is built), plus a pkg-config file, the documents and the
# licence.
# The prefix is found from the file's own place, so the same file serves /usr and any other prefix.
file(RELATIVE_PATH VORLINKEX_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VORLINKEX_PC_UP "${VORLINKEX_PC_UP}")
set(VORLINKEX_PC_PREFIX "\${pcfiledir}/${VORLINKEX_PC_UP}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/vorlinkex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vorlinkex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorlinkex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(VORLINKEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vorlinkex)
install(FILES README.md DESTINATION ${VORLINKEX_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${VORLINKEX_DOC_DIR} FILES_MATCHING PATTERN "*.md")
# Debian keeps a package's licence as /usr/share/doc/<package>/copyright.
install(FILES LICENSE DESTINATION ${VORLINKEX_DOC_DIR} RENAME copyright)

set(CPACK_PACKAGE_NAME vorlinkex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vorlinkex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Runs BAPIs and other RFC-enabled function modules on SAP systems")
set(CPACK_PACKAGE_CONTACT "vorlinkex maintainers")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu72, libxml2, libssl3, zlib1g, libstdc++6")
set(CPACK_GENERATOR DEB)
include(CPack)
