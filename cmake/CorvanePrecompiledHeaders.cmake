# A file that includes Qt, QCoro, GoogleTest and the standard library spends two to four seconds
# of its compile reading them. Precompiled once per kind of target and build, and reused by every
# target of that kind, they are read in a fraction of that. GCC takes a precompiled header only
# from a compile with the same flags and macros (-fPIC, -Wpedantic and -O change them), so each
# kind gets its own: the product's Qt targets, the tests' Qt targets, the tests without Qt.
# A header that does not fit is an error under -Werror (-Winvalid-pch), never a silent slow path.
option(CORVANE_SHARED_PCH "Precompile the Qt, GoogleTest and standard headers once per kind of target" ON)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CORVANE_SHARED_PCH OFF)
endif()

set(CORVANE_PCH_STD <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <optional>
                    <set> <sstream> <string> <string_view> <utility> <variant> <vector>)
set(CORVANE_PCH_QT <QObject> <QPointer> <QString> <QCoro/QCoroTask>)
set(CORVANE_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(CORVANE_PCH_JSON <nlohmann/json.hpp>)

# corvane_pch_kind(NAME HEADERS ... LIBS ...): a library that only precompiles HEADERS, with the
# flags of the folder it is made in and of LIBS (what the headers need).
function(corvane_pch_kind name)
  if(NOT CORVANE_SHARED_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only compiles the precompiled header of ${name}.\n")
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PRIVATE corvane_options ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# corvane_links(TARGET PATTERN OUT): whether TARGET links a library whose name matches PATTERN,
# directly or through its libraries.
function(corvane_links target pattern out)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libraries ${current} LINK_LIBRARIES)
      if(libraries)
        list(APPEND pending ${libraries})
      endif()
    endif()
    get_target_property(libraries ${current} INTERFACE_LINK_LIBRARIES)
    if(libraries)
      list(APPEND pending ${libraries})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# corvane_compiled_targets(DIR OUT): the targets made in DIR and below that compile C++ files.
function(corvane_compiled_targets dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$" AND sources MATCHES "\\.cpp"
       AND NOT target MATCHES "^corvane_pch_")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    corvane_compiled_targets(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# corvane_reuse_precompiled_headers(DIR NEEDS QT_KIND OTHER_KIND): every target made in DIR and
# below that links a library matching NEEDS (what the kinds were compiled with) reuses QT_KIND's
# header if it links Qt, else OTHER_KIND's (none when OTHER_KIND is empty).
function(corvane_reuse_precompiled_headers dir needs qtKind otherKind)
  if(NOT CORVANE_SHARED_PCH)
    return()
  endif()
  corvane_compiled_targets(${dir} targets)
  foreach(target IN LISTS targets)
    corvane_links(${target} "${needs}" fits)
    corvane_links(${target} "^Qt6::Core$" qt)
    set(kind ${otherKind})
    if(qt)
      set(kind ${qtKind})
    endif()
    if(NOT fits)
      set(kind)
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    if(kind AND NOT own)
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${kind})
    endif()
  endforeach()
endfunction()
