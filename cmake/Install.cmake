# Install rules and the Debian package. Included last, after every program's
# folder, so that the scanner is installed whenever this tree builds it.
include(GNUInstallDirs)

# Manual pages go in compressed, as Debian ships them (no time stamp inside, so
# the same source gives the same bytes).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VTSHELL_MAN_PAGES vtshell.1)
if(TARGET virotrap)
  list(APPEND VTSHELL_MAN_PAGES virotrap.1 virotrap.conf.5)
endif()
set(man_outputs "")
foreach(page ${VTSHELL_MAN_PAGES})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${GZIP_PROGRAM} -9 -n -c ${src} > ${out}
                     DEPENDS ${src} VERBATIM)
  # man1 or man5, by the page's section.
  string(REGEX MATCH "[0-9]$" section ${page})
  list(APPEND man_outputs_${section} ${out})
  list(APPEND man_outputs ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})

install(TARGETS vtshell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET virotrap)
  install(TARGETS virotrap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${man_outputs_1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(man_outputs_5)
  install(FILES ${man_outputs_5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET virotrap)
  # virotrap's system-wide settings, every line commented out. Under the prefix
  # /usr (the package) the file goes where virotrap reads it,
  # /etc/virotrap/virotrap.conf; under any other prefix into its etc/ as an
  # example, so that an install into a home never writes outside it.
  install(CODE "set(VIROTRAP_CONF \"${CMAKE_CURRENT_SOURCE_DIR}/virotrap/virotrap.conf\")")
  install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
      set(virotrap_etc /etc)
    else()
      set(virotrap_etc "${CMAKE_INSTALL_PREFIX}/etc")
    endif()
    file(INSTALL DESTINATION "${virotrap_etc}/virotrap" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${VIROTRAP_CONF}")
  ]])
  # dpkg keeps a file under /etc that the administrator changed.
  file(WRITE ${CMAKE_BINARY_DIR}/conffiles "/etc/virotrap/virotrap.conf\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/conffiles)
endif()
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# cpack -G DEB: the dependencies are what the installed programs link against,
# found by dpkg-shlibdeps, so only runtime libraries appear; no maintainer
# scripts are needed (nothing to set up or take down beyond the files).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vtshell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Virotrap Environment maintainers <maintainers@vtshell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode front end for the virotrap anti-virus scanner")
set(CPACK_PACKAGE_DESCRIPTION
    "vtshell (Virotrap Environment) shows a menu bar with a clock, a desktop and
a status line in any terminal. It runs the scanner on a drive or folder you
choose and shows its report as it is written, coloured by keyword; Esc stops
the scan. It keeps the scanner's switches in a small settings file and writes
a one-line batch file that runs the scanner.")
if(TARGET virotrap)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

virotrap is the command-line scanner itself, on the ClamAV engine
(libclamav in-process, or clamd daemons).")
  # ClamAV ships no signatures: the updater fetches them. A daemon is optional.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS clamav-freshclam)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS clamav-daemon)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
