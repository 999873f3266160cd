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
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/tarnwick.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/tarnwick-32.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME tarnwick.png)

# A Debian package whose dependencies dpkg-shlibdeps computes from the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes an HTML index page for a folder or a whole tree")
set(CPACK_PACKAGE_DESCRIPTION "Tarnwick shows a folder's subfolders and files as two editable\n\
name lists, proposes a title and writes 00_index.htm with three pictures beside it;\n\
pages made folder by folder form a browsable tree. tarnwick-index does the same from\n\
the command line for one folder or a whole tree.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-ipafont-gothic")
set(CPACK_STRIP_FILES ON)
include(CPack)
