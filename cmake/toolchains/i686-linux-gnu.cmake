# 32-bit little-endian: i686, with Debian's g++-i686-linux-gnu and qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triple i686-linux-gnu)
set(cross_qemu_arch i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)

# Linked statically: a dynamically linked i386 program that forks hangs or
# crashes in the child under qemu-i386 7.2, and the end-to-end tests fork.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
