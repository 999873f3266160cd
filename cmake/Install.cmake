# Installed layout: the programs, the help page and the three source pictures share one
# folder (lib/tarnwick/), because the program finds them beside its own executable;
# bin/ holds links to the programs.
set(TARNWICK_PROGRAM_DIR lib/tarnwick)

foreach(program tarnwick tarnwick-index)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${TARNWICK_PROGRAM_DIR})
        install(CODE "
            set(link_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(MAKE_DIRECTORY \"\${link_dir}\")
            file(CREATE_LINK ../${TARNWICK_PROGRAM_DIR}/${program} \"\${link_dir}/${program}\" SYMBOLIC)
            message(STATUS \"Installing link: \${link_dir}/${program}\")")
    endif()
endforeach()
