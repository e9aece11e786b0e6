# Shared part of the cross toolchains: Debian's cross compiler for
# cross_triple and its C library under /usr/<triple>, with every program the
# build makes for the target (tests included) run through qemu-user.
# Include it after setting cross_triple and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

# A missing tool is named with the package that brings it; CMake would
# otherwise only say that it found no build program.
find_program(cross_cxx ${cross_triple}-g++)
if(NOT cross_cxx)
  message(FATAL_ERROR "${cross_triple}-g++ not found: apt-get install g++-${cross_triple}")
endif()
find_program(cross_qemu qemu-${cross_qemu_arch})
if(NOT cross_qemu)
  message(FATAL_ERROR "qemu-${cross_qemu_arch} not found: apt-get install qemu-user")
endif()

set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L points the emulator at the target's dynamic loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu} -L /usr/${cross_triple})
