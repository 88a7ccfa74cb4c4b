# Most of the build's link steps are test executables that pull in Qt, GoogleTest and debug
# information; GNU ld spends seconds on each, mold (or else lld) a fraction of that. Included
# before any target exists, so every executable and shared library of the build uses it.
option(CORVANE_FAST_LINKER "Link with mold, or else lld, when one is installed" ON)
if(CORVANE_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(linker IN ITEMS mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} CORVANE_LINKER_${linker}_WORKS)
    if(CORVANE_LINKER_${linker}_WORKS)
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()
