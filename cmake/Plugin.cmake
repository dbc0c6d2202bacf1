# add_plugin(NAME): the command NAME/NAME.cpp as a loadable module for the
# platform of this build, written to dist/ as NAME plus the host's suffix,
# with the command's help text help/NAME.m beside it.
# It binds the host through the stub libraries, exports only MEX_EXPORTS and
# depends on nothing but the host and the C library.

# A test tree's files are no deliverables: they land in the tree's own dist/.
if(PLATFORM_RELEASE)
  set(_dist_dir "${CMAKE_SOURCE_DIR}/dist")
else()
  set(_dist_dir "${CMAKE_BINARY_DIR}/dist")
endif()
set(DIST_DIR "${_dist_dir}" CACHE PATH "where the plug-in files land")

# Export list in each format's own terms.
set(_exports_dir "${CMAKE_BINARY_DIR}/exports")
if(HOST_FORMAT STREQUAL "ELF")
  list(JOIN MEX_EXPORTS "; " _syms)
  file(CONFIGURE OUTPUT "${_exports_dir}/exports.map"
       CONTENT "MEX { global: ${_syms}; local: *; };\n")
  set(_export_options "LINKER:--version-script=${_exports_dir}/exports.map")
elseif(HOST_FORMAT STREQUAL "PE")
  set(_def "EXPORTS\n")
  foreach(sym IN LISTS MEX_EXPORTS)
    if(MEX_ENTRY_NAME STREQUAL sym)
      string(APPEND _def "  ${sym}\n")
    else()
      string(APPEND _def "  ${MEX_ENTRY_NAME}=${sym}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${_exports_dir}/exports.def" CONTENT "${_def}")
  set(_export_source "${_exports_dir}/exports.def")
  set(_export_options "")
elseif(HOST_FORMAT STREQUAL "MACHO")
  set(_export_options "")
  foreach(sym IN LISTS MEX_EXPORTS)
    list(APPEND _export_options "LINKER:-exported_symbol,_${sym}")
  endforeach()
endif()

# Each command's table of errors, as a header for its tests and fuzzer.
include("${CMAKE_CURRENT_LIST_DIR}/Errors.cmake")

# Plug-ins are C++ linked by the C driver; without this CMake would add the
# C++ runtime back as an implicit library of their C++ objects.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

function(add_plugin name)
  error_table(${name})
  add_library(${name} MODULE "${CMAKE_SOURCE_DIR}/${name}/${name}.cpp")
  # The declarations of the functions of the source that are not static,
  # NAME/NAME.hpp where the command has one, for the programs that build the
  # source in to call them: ${name}_header.  Every such function must be
  # declared there (GCC and Clang each name the warning otherwise).
  add_library(${name}_header INTERFACE)
  target_include_directories(${name}_header INTERFACE "${CMAKE_SOURCE_DIR}/${name}" ${HOST_INCLUDE_DIR})
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wmissing-declarations>
                         $<$<CXX_COMPILER_ID:Clang,AppleClang>:-Wmissing-prototypes>)
  if(_export_source)
    target_sources(${name} PRIVATE "${_export_source}")
  endif()
  if("mexVersion" IN_LIST MEX_EXPORTS)
    target_sources(${name} PRIVATE "${CMAKE_SOURCE_DIR}/host/mex_version.cpp")
  endif()
  target_include_directories(${name} PRIVATE ${HOST_INCLUDE_DIR})
  target_compile_definitions(${name} PRIVATE MEX_GENERATION=${MEX_GENERATION})
  # No C++ runtime: no exceptions, no type information, no guarded statics.
  target_compile_options(${name} PRIVATE
    -fvisibility=hidden -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  target_link_libraries(${name} PRIVATE host_stubs)
  target_link_options(${name} PRIVATE ${_export_options})
  if(HOST_FORMAT STREQUAL "ELF" OR HOST_FORMAT STREQUAL "PE")
    target_link_options(${name} PRIVATE -static-libgcc)
  endif()
  if(FUZZERS AND NOT COVERAGE)
    # Coverage for the fuzzer that drives the plug-in through the stand-in host
    # (a coverage tree only replays the corpora, and its host tests, which
    # load the same files, carry no libFuzzer to take these callbacks).
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(HOST_FORMAT STREQUAL "ELF" AND NOT SANITIZE)
    # Every name bound (a sanitized file takes its runtime from the process).
    target_link_options(${name} PRIVATE "LINKER:-z,defs")
  elseif(HOST_FORMAT STREQUAL "PE")
    # The system C runtime's printf family, not mingw's own copy of it.
    target_compile_definitions(${name} PRIVATE __USE_MINGW_ANSI_STDIO=0)
    # The same bytes from every build of one source: no link time stamp, the
    # default image base rather than one hashed from the output path (the
    # file is relocatable either way), and no symbol table or debug sections,
    # which name the build's paths.
    target_link_options(${name} PRIVATE "LINKER:--no-insert-timestamp"
                        "LINKER:--disable-auto-image-base" -s)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "${MEX_SUFFIX}"
    LINKER_LANGUAGE C             # the C driver links no C++ runtime
    SKIP_BUILD_RPATH ON
    LIBRARY_OUTPUT_DIRECTORY "${DIST_DIR}")
  add_dependencies(${name} host_stubs)

  # The host shows the comment of a NAME.m beside the plug-in as its help
  # and still calls the plug-in.
  set(help "${CMAKE_SOURCE_DIR}/help/${name}.m")
  if(EXISTS "${help}")
    add_custom_command(OUTPUT "${DIST_DIR}/${name}.m"
      COMMAND "${CMAKE_COMMAND}" -E copy "${help}" "${DIST_DIR}/${name}.m"
      DEPENDS "${help}" VERBATIM)
    add_custom_target(${name}_help ALL DEPENDS "${DIST_DIR}/${name}.m")
  endif()
endfunction()
