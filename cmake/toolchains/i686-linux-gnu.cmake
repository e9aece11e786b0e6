# 32-bit little-endian: i686, with Debian's g++-i686-linux-gnu and qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triple i686-linux-gnu)
set(cross_qemu_arch i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)

# Reals in SSE2 registers: the x87 unit keeps float and double sums in 80
# bits, and the loop arithmetic then rounds differently from every other
# target (3 * 4 by Multiply's additions gives 12, not 11.999999999999996).
# File offsets in 64 bits, as on the 64-bit targets: a record index times 32
# passes 2^31 long before the index runs out.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
# Linked statically: a dynamically linked i386 program that forks hangs or
# crashes in the child under qemu-i386 7.2, and the end-to-end tests fork.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
