# Installed layout: the programs, the help page and the three source pictures share one
# folder (lib/tarnwick/), because the program finds them beside its own executable;
# bin/ holds links to the programs.
set(TARNWICK_PROGRAM_DIR lib/tarnwick)

foreach(program tarnwick tarnwick-index)
    if(TARGET ${program})
        # The programs link only the system's libraries, so they need no run path of
        # their own (and a packaged program must not carry one).
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
        install(TARGETS ${program} RUNTIME DESTINATION ${TARNWICK_PROGRAM_DIR})
        # A relative link, so the tree still works when it is staged under DESTDIR or
        # moved as a whole; the program resolves it back to lib/tarnwick/.
        install(CODE "
            set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
            file(RELATIVE_PATH target \"\${prefix}/${CMAKE_INSTALL_BINDIR}\"
                 \"\${prefix}/${TARNWICK_PROGRAM_DIR}/${program}\")
            set(link_dir \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_BINDIR}\")
            file(MAKE_DIRECTORY \"\${link_dir}\")
            file(CREATE_LINK \"\${target}\" \"\${link_dir}/${program}\" SYMBOLIC)
            message(STATUS \"Installing link: \${link_dir}/${program} -> \${target}\")")
    endif()
endforeach()

install(FILES
    ${PROJECT_SOURCE_DIR}/resources/tarnwick.htm
    ${PROJECT_SOURCE_DIR}/resources/logo_org.gif
    ${PROJECT_SOURCE_DIR}/resources/fold_org.gif
    ${PROJECT_SOURCE_DIR}/resources/file_org.gif
    DESTINATION ${TARNWICK_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/tarnwick.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres show of the program.
install(FILES ${PROJECT_SOURCE_DIR}/resources/org.example.tarnwick.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# A systemd user service that keeps a tree's pages current (tarnwick-index --watch), one
# instance per tree; where systemd looks for the user services that packages bring.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/tarnwick-index@.service"
    DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/tarnwick.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/tarnwick-32.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME tarnwick.png)

# The manual pages and the changelog go compressed, as Debian keeps them: gzip at its
# best, with no name or time stamp inside, so the same sources give the same bytes.
set(TARNWICK_COMPRESSED_DIR ${CMAKE_BINARY_DIR}/compressed)
set(compressed)
foreach(source IN ITEMS shell/tarnwick.1 cli/tarnwick-index.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${TARNWICK_COMPRESSED_DIR}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_COMPRESSED_DIR}
        COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${TARNWICK_COMPRESSED_DIR}/${name}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/${source}
        VERBATIM)
    list(APPEND compressed ${TARNWICK_COMPRESSED_DIR}/${name}.gz)
endforeach()
add_custom_target(tarnwick_compressed_documents ALL DEPENDS ${compressed})
install(FILES ${TARNWICK_COMPRESSED_DIR}/tarnwick.1.gz ${TARNWICK_COMPRESSED_DIR}/tarnwick-index.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file, in Debian's machine-readable form, made from LICENSE: its
# copyright line and its terms (the MIT licence, which Debian calls Expat).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE holds no copyright line followed by its terms")
endif()
set(copyright_holders ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" license_terms)
# Each line of the terms indented by one blank, an empty line written " .".
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tarnwick
Upstream-Contact: Tarnwick developers <tarnwick@example.org>
Source: https://tarnwick.example.org/

Files: *
Copyright: @copyright_holders@
License: Expat
 @license_terms@
" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${TARNWICK_COMPRESSED_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A Debian package whose dependencies dpkg-shlibdeps computes from the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes an HTML index page for a folder or a whole tree")
# Lines of at most 79 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "Tarnwick shows a folder's subfolders and files as two editable name\n\
lists, proposes a title and writes 00_index.htm with three pictures beside\n\
it; pages made folder by folder form a browsable tree. tarnwick-index does\n\
the same from the command line for one folder or a whole tree.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-ipafont-gothic")
set(CPACK_STRIP_FILES ON)
include(CPack)
