# Run by `cmake --install` (and by cpack): the manual pages gzipped, with the
# notes' folder as installed under this prefix filled in; the changelog
# gzipped. Set before it: KQ_MAN_PAGES (the sources), KQ_MAN_ALIASES (pages
# that are kq.1 under another name), KQ_STAGE (a folder of the build),
# KQ_MANDIR, KQ_DOCDIR (relative to the prefix), KQ_CHANGELOG.
if(IS_ABSOLUTE "${KQ_DOCDIR}")
  set(docdir "${KQ_DOCDIR}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${KQ_DOCDIR}")
endif()
# A folder of this run's own: two installs at once into other prefixes
# must not take each other's pages.
string(RANDOM LENGTH 12 run)
set(stage "${KQ_STAGE}/${run}")
file(MAKE_DIRECTORY "${stage}")

# gzip -9n: no name or time stamp in the header, so a rebuild gives the
# same bytes.
function(kq_gzip text out)
  file(WRITE "${out}.tmp" "${text}")
  execute_process(COMMAND gzip -9nc "${out}.tmp" OUTPUT_FILE "${out}" RESULT_VARIABLE r)
  file(REMOVE "${out}.tmp")
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "gzip of ${out} failed: ${r}")
  endif()
endfunction()

set(pages)
foreach(page IN LISTS KQ_MAN_PAGES)
  get_filename_component(name "${page}" NAME)
  file(READ "${page}" text)
  string(REPLACE "/usr/share/doc/kq9tools" "${docdir}" text "${text}")
  kq_gzip("${text}" "${stage}/${name}.gz")
  list(APPEND pages "${stage}/${name}.gz")
endforeach()
foreach(alias IN LISTS KQ_MAN_ALIASES)
  file(CREATE_LINK kq.1.gz "${stage}/${alias}.gz" SYMBOLIC)
  list(APPEND pages "${stage}/${alias}.gz")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KQ_MANDIR}/man1" TYPE FILE FILES ${pages})

file(READ "${KQ_CHANGELOG}" text)
kq_gzip("${text}" "${stage}/changelog.gz")
file(INSTALL DESTINATION "${docdir}" TYPE FILE FILES "${stage}/changelog.gz")
file(REMOVE_RECURSE "${stage}")
