# Installing (cmake --install BUILD --prefix P) and the Debian package
# (cpack -G DEB in BUILD): the five programs, their manual pages, the notes
# and the examples, in the places GNUInstallDirs gives.
include(GNUInstallDirs)

set(kq_programs rompad kq kq105 kq119 kq9sim)
foreach(p IN LISTS kq_programs)
  if(TARGET ${p})
    install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The manual pages; kq105(1) and kq119(1) are kq(1), under links.
set(kq_man ${CMAKE_BINARY_DIR}/man1)
file(GLOB kq_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
file(MAKE_DIRECTORY ${kq_man})
foreach(page IN LISTS kq_pages)
  configure_file(${page} ${kq_man} COPYONLY)
endforeach()
foreach(alias kq105.1 kq119.1)
  file(CREATE_LINK kq.1 ${kq_man}/${alias} SYMBOLIC)
endforeach()
install(DIRECTORY ${kq_man}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME kq9tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kq9tools maintainers <kq9tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "PROM image editor and terminal programs for the KQ-9 device programmer")
set(CPACK_PACKAGE_DESCRIPTION
  "ROMPAD, a full-screen PROM image editor; KQ 2.05a, KQ 1.05 and KQ 1.19,
terminal programs for the KQ-9 device programmer on a serial port; and
kq9sim, a KQ-9 simulator on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link (ncurses among them) become Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
