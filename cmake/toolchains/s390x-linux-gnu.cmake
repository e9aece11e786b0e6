# 64-bit big-endian: IBM Z, with Debian's g++-s390x-linux-gnu and qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triple s390x-linux-gnu)
set(cross_qemu_arch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
