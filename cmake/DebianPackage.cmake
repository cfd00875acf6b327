# The Debian package, built by CPack: `cmake --build BUILD --target package` (tools/package builds
# and checks it). One package, vyrconfig: vyrconfig and vyrctl in /usr/bin, the simulator in
# /usr/lib/vyrconfig, the desktop entry, metainfo, icons, man pages and bash completion.
set(VYR_PACKAGE_MAINTAINER "vyrconfig developers <vyrconfig@vyrconfig.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(VYR_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${VYR_PACKAGE_DIR})

# Debian wants the copyright file and a compressed changelog in the package's doc folder.
find_program(VYR_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${VYR_PACKAGE_DIR}/changelog.gz
                   COMMAND ${VYR_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${VYR_PACKAGE_DIR}/changelog.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(package_changelog ALL DEPENDS ${VYR_PACKAGE_DIR}/changelog.gz)
install(FILES ${VYR_PACKAGE_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${VYR_PACKAGE_DIR}/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyrconfig)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vyrconfig developers")
set(CPACK_PACKAGE_CONTACT "${VYR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for VYR-SX1900-KM3 serial-to-Ethernet modules")
# The long description; CPack indents it and marks the empty line as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Finds VYR-SX1900-KM3 serial-to-Ethernet modules on the local network, reads
and changes their network and serial port settings, makes them store their
settings, restart or load their factory defaults, opens their web page and
loads new firmware into them.

vyrconfig is the desktop application (Chinese and English), vyrctl the
command-line tool for scripts, with JSON output. The module simulator vyrsim
is installed in /usr/lib/vyrconfig for training and tests.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VYR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VYR_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap grants the capability that the firmware upgrade needs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VYR_PACKAGE_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
