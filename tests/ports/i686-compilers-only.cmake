# A toolchain file for i686 as a packager or a user writes one: it names the
# cross compilers and how to run what they build, and nothing of what the
# code needs (no processor, no compile flags). Built through it, the project
# must still give the results and the register limits of every other target;
# .ci/run checks that.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
find_program(plain_qemu qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${plain_qemu} -L /usr/i686-linux-gnu)
# Linked statically: a dynamically linked i386 program that forks hangs or
# crashes in the child under qemu-i386 7.2, and the end-to-end tests fork.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
