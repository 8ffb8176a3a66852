# Install rules and the Debian package: the program in bin, its man page
# gzipped in man1, the copyright and changelog in doc/lexvocab, its bash
# completion and the lintian override for the static link. `cpack` (or the "release" package
# preset) in a build directory makes lexvocab_<version>_<arch>.deb there.

include(GNUInstallDirs)

install(TARGETS lexvocab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Gzips SOURCE into the build tree as NAME.gz, without a name or time stamp
# so that the same source gives the same bytes, and sets OUT_VAR to it.
function(lexvocab_gzip source name out_var)
  set(copy ${PROJECT_BINARY_DIR}/package-files/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package-files
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${out_var} ${copy}.gz PARENT_SCOPE)
endfunction()

find_program(GZIP_PROGRAM gzip REQUIRED)
lexvocab_gzip(${PROJECT_SOURCE_DIR}/docs/lexvocab.1 lexvocab.1 LEXVOCAB_MAN_PAGE_GZ)
lexvocab_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog changelog LEXVOCAB_CHANGELOG_GZ)
add_custom_target(package_files ALL DEPENDS ${LEXVOCAB_MAN_PAGE_GZ} ${LEXVOCAB_CHANGELOG_GZ})

install(FILES ${LEXVOCAB_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${LEXVOCAB_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where bash-completion looks for it: /usr/share for the package,
# ~/.local/share (XDG_DATA_HOME) for the home install.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lexvocab.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME lexvocab)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME lexvocab)

set(LEXVOCAB_MAINTAINER "lexvocab developers <lexvocab@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lexvocab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${LEXVOCAB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the vocabulary word files of LEXORIAN")
set(CPACK_STRIP_FILES ON)
# Only the binary package: no source package config beside it.
set(CPACK_SOURCE_GENERATOR "")

# The package's time stamps are the commit's date unless SOURCE_DATE_EPOCH
# says otherwise, so that two builds of one commit give the same bytes.
find_package(Git QUIET)
set(CPACK_LEXVOCAB_GIT "${GIT_EXECUTABLE}")
set(CPACK_LEXVOCAB_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_time.cmake)
# Nor do the package's directory modes, or the modes of its archive's
# members, follow the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_member_modes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lexvocab_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LEXVOCAB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description below the summary line, one string per line of the
# control file (cpack indents each).
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A full-screen text-mode program for terminals of at least 80x25. From one"
  "menu it makes a new word file, adds words to one (showing the room left"
  "out of 200 entries), or shows one page by page. Word files are plain text,"
  "one word per line with CR LF line ends, in code page 437.")
# Depends is worked out by dpkg-shlibdeps from the binary itself (nothing for
# the statically linked release binary).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
