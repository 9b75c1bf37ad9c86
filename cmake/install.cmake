# Installing (cmake --install BUILD --prefix P) and the Debian package
# (cpack -G DEB in BUILD): the five programs, their manual pages, the notes
# and the examples, in the places GNUInstallDirs gives.
include(GNUInstallDirs)

# Programs with test seams are never installed or packaged.
if(KQ_TEST_SEAMS)
  install(CODE "message(FATAL_ERROR \"This build has the test seams (KQ_TEST_SEAMS): install or package from a build without them, as the release preset makes (cmake --preset release && cmake --build --preset release; cmake --install build-release).\")")
endif()

set(kq_programs rompad kq kq105 kq119 kq9sim)
foreach(p IN LISTS kq_programs)
  if(TARGET ${p})
    install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Who maintains the package: its Maintainer field and the changelog's
# signature. A packager sets their own: -DKQ_MAINTAINER="Name <address>".
set(KQ_MAINTAINER "kq9tools maintainers <maintainers@users.noreply.c-seed-c9765570.example>" CACHE STRING
  "The package's maintainer, as Name <address>")
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)

# The manual pages, gzipped at install time with the notes' folder of the
# prefix they are installed under; kq105(1) and kq119(1) are kq(1), under
# links. Then the changelog, gzipped, and the licence.
file(GLOB kq_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
install(CODE "
  set(KQ_MAN_PAGES \"${kq_pages}\")
  set(KQ_MAN_ALIASES kq105.1 kq119.1)
  set(KQ_STAGE \"${CMAKE_BINARY_DIR}/install-stage\")
  set(KQ_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(KQ_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(KQ_CHANGELOG \"${CMAKE_BINARY_DIR}/changelog\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/installdocs.cmake)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME kq9tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KQ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KQ_MAINTAINER}")
# The install scripts see the package's own prefix (/usr), so the manual
# pages name the notes' folder as the package holds it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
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
