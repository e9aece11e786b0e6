# Makes the manual's links: for each routine named in NAMES (one a line), a
# symbolic link <routine>.<SUFFIX> to PAGE in the folder DIR, which holds
# nothing else, so that `man 3 PushStack` opens the page of the whole
# library. Run at build time with cmake -P, after the page is written.
file(STRINGS "${NAMES}" names)
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(name IN LISTS names)
  file(CREATE_LINK "${PAGE}" "${DIR}/${name}.${SUFFIX}" SYMBOLIC)
endforeach()
