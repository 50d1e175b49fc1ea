# The Debian package (cpack -G DEB, run by scripts/package): the tool and the stand-in server in
# /usr/bin with their manual pages, a desktop entry and the icon, a copyright file and changelog,
# and a postinst that makes sure the FreeTDS driver is registered. Dependencies come from the shared libraries
# (dpkg-shlibdeps) plus what the tool needs at run time without linking it.
include(GNUInstallDirs)

install(TARGETS acctcheck acctcheck-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/acctcheck.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME acctcheck.png)

set(CPACK_PACKAGE_NAME acctcheck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "acctcheck maintainers <acctcheck@users.noreply.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check an account set's columns and version on SQL Server")
set(CPACK_PACKAGE_DESCRIPTION "A desktop tool in Simplified Chinese for the support staff of an accounting
product whose account sets are SQL Server databases. It logs in to the
server, compares a problem account set with a normal one and lists every
column that is longer in the problem account set, and the installed product
version beside the account set's data version.

The package also holds acctcheck-devserver, a stand-in SQL Server on SQLite
for trying the tool without a real server.")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The driver and its registration, Chinese glyphs, Qt's own texts in Chinese, and the opener for
# the support link: none of them is linked, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "tdsodbc, odbcinst, fonts-arphic-uming | fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# Debian's copyright file and a native package's changelog, compressed without a time stamp.
string(TIMESTAMP ACCTCHECK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(package_doc ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${package_doc}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${package_doc}/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(page acctcheck.1 acctcheck-devserver.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page} ${package_doc}/${page} COPYONLY)
  execute_process(COMMAND gzip -9nf ${package_doc}/${page})
  install(FILES ${package_doc}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

include(CPack)
