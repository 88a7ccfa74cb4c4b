# Compiler settings every Corvane target shares.
add_library(corvane_options INTERFACE)
target_compile_features(corvane_options INTERFACE cxx_std_20)
target_compile_options(corvane_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(CORVANE_WARNINGS_AS_ERRORS)
  target_compile_options(corvane_options INTERFACE -Werror)
endif()
if(CORVANE_SANITIZE)
  target_compile_options(corvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvane_options INTERFACE -fsanitize=address,undefined)
endif()

# Test code and the simulated machine are most of what the build compiles, and their speed does
# not matter the way the product's does: called at the top of their folders, this builds every
# target there with light optimisation and line tables only (stack traces keep files and lines).
# About a third less compile time for a test file; the product keeps its build type's flags.
option(CORVANE_FULL_TEST_DEBUG_INFO "Build the tests and the simulated machine with the build type's own flags (for a debugger)" OFF)
macro(corvane_compile_as_test_code)
  if(NOT CORVANE_FULL_TEST_DEBUG_INFO)
    # At -O1 GCC 12 warns that moved std::variant members "may be used uninitialized" where they
    # cannot be, a false positive of its flow analysis; the product's build still checks it.
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-O1> -g1 $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  endif()
endmacro()
