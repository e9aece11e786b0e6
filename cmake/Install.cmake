# What `cmake --install` puts where: the programs and their manual pages, and
# Lib as a package that other projects use through find_package(Lib) or
# pkg-config. Each file belongs to one of three components, which the Debian
# packages follow: `programs` (the programs and their pages), `runtime` (the
# shared library, when Lib is built shared) and `dev` (what building against
# Lib takes).
include(CMakePackageConfigHelpers)

set(lib_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Lib)
get_target_property(lib_type Lib TYPE)

# The library, and the header with the version header it includes.
install(TARGETS Lib EXPORT LibTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
# A shared build installs the static archive beside it, as a -dev package
# ships both.
if(lib_type STREQUAL "SHARED_LIBRARY")
  install(TARGETS Lib_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/lib/Lib.h ${PROJECT_BINARY_DIR}/include/LibVersion.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The programs, only when this is the project being built: a parent project
# that takes Lib in gets the library, not our programs in its prefix.
if(PROJECT_IS_TOP_LEVEL)
  install(TARGETS alienbase duel game RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  # A shared Lib is found relative to the programs' own folder, so that they
  # start from whatever prefix the install chose (--prefix, DESTDIR).
  if(lib_type STREQUAL "SHARED_LIBRARY")
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
      set(lib_runpath "${CMAKE_INSTALL_LIBDIR}")
    else()
      file(RELATIVE_PATH lib_runpath "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
      set(lib_runpath "$ORIGIN/${lib_runpath}")
    endif()
    set_target_properties(alienbase duel game PROPERTIES INSTALL_RPATH "${lib_runpath}")
  endif()
  install(FILES ${lib_man1_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endif()
install(FILES ${lib_man3_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
# The links to Lib.3, one for each routine's name.
install(DIRECTORY ${lib_man3_links}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)

# A static Lib is compiled as C++, so whoever links it must link the C++
# runtime too. A C++ linker adds it by itself; a C linker must be told. The
# runtime is what the C++ compiler links beyond what the C compiler does
# (libstdc++ and libm with GCC). A shared Lib names the runtime itself.
set(lib_cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM lib_cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_DUPLICATES lib_cxx_runtime)
if(lib_type STREQUAL "STATIC_LIBRARY")
  foreach(runtime IN LISTS lib_cxx_runtime)
    target_link_libraries(Lib INTERFACE "$<$<NOT:$<LINK_LANGUAGE:CXX>>:${runtime}>")
  endforeach()
endif()

# The CMake package: the exported target, its config file and version file.
install(EXPORT LibTargets NAMESPACE Lib:: DESTINATION ${lib_package_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LibConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LibConfig.cmake
  INSTALL_DESTINATION ${lib_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LibConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LibConfig.cmake ${PROJECT_BINARY_DIR}/LibConfigVersion.cmake
  DESTINATION ${lib_package_dir} COMPONENT dev)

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
# A static archive needs the runtime on every link; a shared library only
# when the link is static as a whole (pkg-config --static).
if(lib_type STREQUAL "STATIC_LIBRARY")
  set(lib_pc_libs "-L\${libdir} -lLib${lib_pc_runtime}")
  set(lib_pc_libs_private "")
else()
  set(lib_pc_libs "-L\${libdir} -lLib")
  set(lib_pc_libs_private "Libs.private:${lib_pc_runtime}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/Lib.pc.in ${PROJECT_BINARY_DIR}/Lib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/Lib.pc DESTINATION ${lib_pc_dir} COMPONENT dev)
