# tarnwick-index is run as root over trees that other users write, so both programs are
# built with the protections Debian gives its own packages: overflow checks on the C
# library's buffer functions, a stack guard, and relocations made read-only at start.
# The checked build leaves them out, since the sanitizers do that work themselves and
# the C library's checked functions would hide accesses from them.
if(NOT TARNWICK_SANITIZE AND NOT TARNWICK_FUZZ)
    add_compile_options(-fstack-protector-strong -fstack-clash-protection
                        # The checks need the optimiser; a build without it does without.
                        $<$<NOT:$<CONFIG:Debug,>>:-D_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
