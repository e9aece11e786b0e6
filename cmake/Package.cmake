# Packages made by cpack from the install rules: `cpack -G DEB` gives two
# Debian packages, as distributions split a library, and `cpack -G TGZ` one
# archive of the whole install tree.
#  - lib-programs: the programs and their manual pages (and libLib.so.N when
#    Lib is built shared);
#  - liblib-dev: Lib.h, LibVersion.h, the library, the CMake package, Lib.pc
#    and Lib.3; it depends on lib-programs of the same version.
# Run-time dependencies are found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME Lib)
set(CPACK_PACKAGE_VENDOR "Lib")
set(CPACK_PACKAGE_CONTACT "Lib maintainers")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES OFF)

set(CPACK_COMPONENTS_ALL programs dev)
set(CPACK_COMPONENT_PROGRAMS_DISPLAY_NAME "Programs")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "alienbase, duel and game")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "alienbase, duel and game, console programs built on Lib
alienbase keeps a register of aliens in a data file, game is a one-player
mine-field game and duel a two-player duel of secret four-digit numbers.")
set(CPACK_COMPONENT_DEV_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Lib.h, the library and its packages for CMake and pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "Lib, a C and C++ library of loop arithmetic, digits, strings and containers
The header, the library, its CMake package and pkg-config file, and the
reference page Lib(3).")
set(CPACK_COMPONENT_DEV_DEPENDS programs)

# Debian: one package per component, named as Debian names them.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME lib-programs)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblib-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# With a shared Lib, lib-programs says which package provides libLib.so.N
# (its shlibs file: this version or a later one, as the SONAME stays within
# a major version) and has ldconfig run when it is installed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# The archive holds everything in one tree.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

include(CPack)
