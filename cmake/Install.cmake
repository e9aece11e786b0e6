# What `cmake --install` puts where: the programs and their manual pages, and
# Lib as a package that other projects use through find_package(Lib) or
# pkg-config. The programs' and Lib's own install() rules sit next to their
# targets; this file adds what belongs to the package as a whole.
include(CMakePackageConfigHelpers)

set(lib_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Lib)

# Lib is compiled as C++ but shipped as a static archive, so whoever links it
# must link the C++ runtime too. A C++ linker adds it by itself; a C linker
# must be told. The runtime is what the C++ compiler links beyond what the C
# compiler does (libstdc++ and libm with GCC).
set(lib_cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM lib_cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_DUPLICATES lib_cxx_runtime)
foreach(runtime IN LISTS lib_cxx_runtime)
  target_link_libraries(Lib INTERFACE "$<$<NOT:$<LINK_LANGUAGE:CXX>>:${runtime}>")
endforeach()

# The CMake package: the exported target, its config file and version file.
install(EXPORT LibTargets NAMESPACE Lib:: DESTINATION ${lib_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LibConfig.cmake
  INSTALL_DESTINATION ${lib_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LibConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LibConfig.cmake ${PROJECT_BINARY_DIR}/LibConfigVersion.cmake
  DESTINATION ${lib_package_dir})

# The pkg-config file. Its paths are relative to its own folder (pcfiledir),
# since the prefix is often only chosen at install time (--prefix); absolute
# install folders are written as they are.
set(lib_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(lib_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(lib_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(lib_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH to_prefix "/${lib_pc_dir}" "/")
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(lib_pc_prefix "\${pcfiledir}/${to_prefix}")
  set(lib_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(lib_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(lib_pc_runtime "")
foreach(runtime IN LISTS lib_cxx_runtime)
  if(IS_ABSOLUTE "${runtime}" OR runtime MATCHES "^-")
    string(APPEND lib_pc_runtime " ${runtime}")
  else()
    string(APPEND lib_pc_runtime " -l${runtime}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/Lib.pc.in ${PROJECT_BINARY_DIR}/Lib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/Lib.pc DESTINATION ${lib_pc_dir})

# Manual pages of the programs.
install(FILES
  ${PROJECT_SOURCE_DIR}/man/alienbase.1
  ${PROJECT_SOURCE_DIR}/man/game.1
  ${PROJECT_SOURCE_DIR}/man/duel.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
