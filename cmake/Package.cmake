# Packages made by cpack from the install rules: `cpack -G DEB` gives the
# Debian packages, split as distributions split a library, each with its
# debug information apart in a -dbgsym package, and `cpack -G TGZ` one
# archive of the whole install tree.
#  - lib-programs: the programs and their manual pages;
#  - liblib1: libLib.so.1, the shared library the programs run with;
#  - liblib-dev: Lib.h, LibVersion.h, the link libLib.so, the CMake package,
#    Lib.pc and Lib.3; it depends on liblib1 of the same version.
# Run-time dependencies are found by dpkg-shlibdeps.
set(LIB_PACKAGE_MAINTAINER "Lib maintainers <maintainers@lib.invalid>" CACHE STRING
  "The Debian packages' Maintainer: a name and a mail address")

# The Debian packages are made from one configuration only, the package
# preset's: installed under /usr, Lib shared, optimised with debug
# information (which goes to the -dbgsym packages), hardened and free of the
# build's folder names (LIB_PACKAGE_FLAGS), no sanitizer, and dated by NEWS
# or SOURCE_DATE_EPOCH. From a tree configured otherwise cpack -G DEB
# refuses and says why.
set(lib_deb_refusal "")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  list(APPEND lib_deb_refusal "CMAKE_INSTALL_PREFIX is ${CMAKE_INSTALL_PREFIX}, not /usr")
endif()
if(NOT BUILD_SHARED_LIBS)
  list(APPEND lib_deb_refusal "Lib is built static, not shared (BUILD_SHARED_LIBS)")
endif()
if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  list(APPEND lib_deb_refusal "the build type is '${CMAKE_BUILD_TYPE}', not RelWithDebInfo")
endif()
if(NOT LIB_PACKAGE_FLAGS)
  list(APPEND lib_deb_refusal "it is not built with the packages' flags (LIB_PACKAGE_FLAGS)")
endif()
if(LIB_SANITIZE OR LIB_FUZZ)
  list(APPEND lib_deb_refusal "it is instrumented (LIB_SANITIZE or LIB_FUZZ)")
endif()
if(NOT lib_release_epoch)
  list(APPEND lib_deb_refusal "NEWS has no dated entry for release ${PROJECT_VERSION} and SOURCE_DATE_EPOCH is not set")
endif()
list(JOIN lib_deb_refusal "; " CPACK_LIB_DEB_REFUSAL)
# cpack runs with SOURCE_DATE_EPOCH set to the release's date (unless it is
# set already), which dates every file CPack and dpkg-deb put in a package,
# so that two builds of one commit give the same packages. Binaries are
# stripped as Debian's dh_strip does: the .comment and .note sections go
# first (debian/strip_notes.cmake), then the Debian generator moves the
# debug information to the -dbgsym packages and strips what is unneeded;
# the archive's are stripped by the install itself (CPACK_STRIP_FILES).
set(CPACK_LIB_SOURCE_DATE_EPOCH "${lib_release_epoch}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_LIB_DEB_REFUSAL)
  message(FATAL_ERROR "cpack -G DEB: this build tree is not configured for the Debian packages "
                      "(${CPACK_LIB_DEB_REFUSAL}): make them with cmake --workflow --preset package")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_LIB_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_LIB_SOURCE_DATE_EPOCH}")
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_STRIP_FILES ON)
endif()
]])
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip_notes.cmake)
set(CPACK_LIB_OBJCOPY "${CMAKE_OBJCOPY}")

# The copyright file, in Debian's machine-readable format, with LICENSE's
# licence as its text (each line indented, an empty one written " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE lib_license)
string(REGEX REPLACE "^Copyright [^\n]*\n\n" "" lib_license "${lib_license}")
string(REGEX REPLACE "\n$" "" lib_license "${lib_license}")
string(REPLACE "\n\n" "\n.\n" lib_license "${lib_license}")
string(REPLACE "\n" "\n " lib_license_text " ${lib_license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

# Every package carries the copyright file and, as a native package, a
# changelog in Debian's format, under /usr/share/doc/<package>/. Any other
# install has the copyright file under share/doc/Lib/.
set(lib_package_maintainer "${LIB_PACKAGE_MAINTAINER}")
if(lib_deb_refusal)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
else()
  set(lib_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${lib_release_epoch}")
  string(TIMESTAMP lib_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${lib_saved_epoch}")
  if(lib_saved_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  find_program(LIB_GZIP gzip REQUIRED)
  execute_process(COMMAND ${LIB_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)
  foreach(pair programs:lib-programs runtime:liblib1 dev:liblib-dev)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lib-programs.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME lib-programs COMPONENT programs)
endif()

set(CPACK_PACKAGE_NAME Lib)
set(CPACK_PACKAGE_VENDOR "Lib")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${LIB_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB TGZ)

if(BUILD_SHARED_LIBS)
  set(CPACK_COMPONENTS_ALL programs runtime dev)
else()
  set(CPACK_COMPONENTS_ALL programs dev)
endif()
set(CPACK_COMPONENT_PROGRAMS_DISPLAY_NAME "Programs")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "alienbase, duel and game")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "alienbase, duel and game, console programs built on Lib
alienbase keeps a register of aliens in a data file, game is a one-player
mine-field game and duel a two-player duel of secret four-digit numbers.")
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Shared library")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "libLib.so.1")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Lib, a C and C++ library of loop arithmetic, digits, strings and containers
The shared library libLib.so.1, which the programs of lib-programs and
programs built against liblib-dev run with.")
set(CPACK_COMPONENT_DEV_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Lib.h, the library and its packages for CMake and pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "Lib, a C and C++ library of loop arithmetic, digits, strings and containers
The header, the library, its CMake package and pkg-config file, and the
reference page Lib(3).")
if(BUILD_SHARED_LIBS)
  set(CPACK_COMPONENT_PROGRAMS_DEPENDS runtime)
  set(CPACK_COMPONENT_DEV_DEPENDS runtime)
endif()

# Debian: one package per component, named as Debian names them (the
# library's after its SONAME).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE lib)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME lib-programs)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liblib${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblib-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs' libLib.so.1 is in liblib1, which the dependency above names;
# dpkg-shlibdeps looks for it in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
# liblib1 says that it provides libLib.so.N (its shlibs file: this version or
# a later one, as the SONAME stays within a major version) and has ldconfig
# run when it is installed, by the trigger (CPack's own shlibs would call
# ldconfig from maintainer scripts, which Debian no longer does).
file(WRITE ${PROJECT_BINARY_DIR}/debian/shlibs
  "libLib ${PROJECT_VERSION_MAJOR} liblib${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/shlibs ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The binaries are stripped; their debug information goes to
# <package>-dbgsym_<version>_<arch>.ddeb, under /usr/lib/debug/.build-id/.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
if(NOT lib_deb_refusal)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/dbgsym.cmake)
endif()

# The archive holds everything in one tree.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

include(CPack)
