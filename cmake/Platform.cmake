# What the code needs of its target, set here rather than in a toolchain
# file so that every build has it: a native build on i386, a user's own
# toolchain file, or compilers named on the command line. The settings go on
# every target of this project (GoogleTest's too, so that the tests and the
# code they call agree), not on a caller's: Lib.h declares no type whose size
# follows either (no off_t, struct stat or time_t), and on 32-bit x86 reals
# are passed and returned the same way whichever unit computes them.
include(CheckSourceCompiles)
# The checks below see the build type's flags as the build will.
if(CMAKE_BUILD_TYPE)
  set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  string(TOUPPER "${CMAKE_BUILD_TYPE}" lib_config)
endif()

# File offsets in 64 bits: a record index times 32 passes 2^31 long before
# the index runs out at 2^32. Where off_t is narrower (glibc on a 32-bit
# target), _FILE_OFFSET_BITS=64 widens it; where it has 64 bits already the
# plain names of open, fstat, pread and pwrite stay, as the tests that wrap
# them at link time expect.
set(lib_off_t_check "#include <sys/types.h>
static_assert(sizeof(off_t) >= 8, \"off_t has 64 bits\");
int main() { return 0; }")
unset(LIB_OFF_T_64 CACHE)
check_source_compiles(CXX "${lib_off_t_check}" LIB_OFF_T_64)
set(LIB_LARGE_FILE_NAMES OFF)
if(NOT LIB_OFF_T_64)
  set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64)
  unset(LIB_OFF_T_64_WIDENED CACHE)
  check_source_compiles(CXX "${lib_off_t_check}" LIB_OFF_T_64_WIDENED)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  if(NOT LIB_OFF_T_64_WIDENED)
    message(FATAL_ERROR "This target's off_t has fewer than 64 bits, even with _FILE_OFFSET_BITS=64: "
                        "the register's offsets pass 2^31, and the build would stop there.")
  endif()
  add_compile_definitions(_FILE_OFFSET_BITS=64)
  set(LIB_LARGE_FILE_NAMES ON)
endif()

# On 32-bit x86, reals in SSE2 registers, as on every other target: the x87
# unit keeps float and double results in 80 bits, and the loop arithmetic
# then rounds differently (3 * 4 by Multiply's additions gives 12, not
# 11.999999999999996). The project's flags come first, so that the
# builder's own (-mno-sse2, -mfpmath=387) still win, and flags that choose
# the processor (-march=) get no -msse2 added: that processor must have
# SSE2. A build whose flags then leave the reals in the x87 unit stops here
# rather than give other results.
set(lib_x86_32_check "#if !defined __i386__
#error not 32-bit x86
#endif
int main() { return 0; }")
set(lib_sse2_math_check "#if defined __i386__ && !defined __SSE2_MATH__
#error reals are computed in the x87 unit
#endif
int main() { return 0; }")
foreach(lang C CXX)
  unset(LIB_${lang}_X86_32 CACHE)
  check_source_compiles(${lang} "${lib_x86_32_check}" LIB_${lang}_X86_32)
  if(NOT LIB_${lang}_X86_32 OR NOT CMAKE_${lang}_COMPILER_ID MATCHES "^(GNU|Clang)$")
    continue()
  endif()
  set(lib_given_flags "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${lib_config}}")
  set(lib_sse2_flags "-mfpmath=sse")
  if(NOT lib_given_flags MATCHES "(^| )-march=")
    string(PREPEND lib_sse2_flags "-msse2 ")
  endif()
  string(PREPEND CMAKE_${lang}_FLAGS "${lib_sse2_flags} ")
  unset(LIB_${lang}_SSE2_MATH CACHE)
  check_source_compiles(${lang} "${lib_sse2_math_check}" LIB_${lang}_SSE2_MATH)
  if(NOT LIB_${lang}_SSE2_MATH)
    string(STRIP "${lib_given_flags}" lib_given_flags)
    message(FATAL_ERROR "On 32-bit x86 Lib needs SSE2 for its reals: in the x87 unit's 80 bits its "
                        "results differ from every other target's. The ${lang} flags \"${lib_given_flags}\" "
                        "leave it without: drop -mno-sse2 or -mfpmath=387, or choose a processor with "
                        "SSE2 (-march=pentium4 or later).")
  endif()
endforeach()
unset(CMAKE_TRY_COMPILE_CONFIGURATION)
