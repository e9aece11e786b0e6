# Run by cpack once the files are staged (CPACK_PRE_BUILD_SCRIPTS): the
# .comment and .note sections of every ELF file go, as Debian's dh_strip
# removes them, before the packages are made; stripping the symbols and
# moving the debug information is left to the generator and the install.
# A static archive, which the generator leaves alone, loses its debug
# information here too, as dh_strip strips one.
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT staged)
foreach(file IN LISTS staged)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_LIB_OBJCOPY} --remove-section=.comment --remove-section=.note ${file}
      COMMAND_ERROR_IS_FATAL ANY)
  elseif(magic STREQUAL "213c6172")
    execute_process(COMMAND ${CPACK_LIB_OBJCOPY} --strip-debug --remove-section=.comment --remove-section=.note
      --enable-deterministic-archives ${file}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
