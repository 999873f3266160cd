# Sourced by scripts/test.sh and scripts/fuzz.sh: the run-time options of the checked
# build (cmake/Sanitizers.cmake). Any report stops the process with a failure; the
# suppressions name only reports from the system's libraries, each with its reason.
sanitizers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sanitizers"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
unset sanitizers
