# Link-time description of the host libraries, generated from operations.txt
# for the platform of this build (cmake/Platform.cmake):
#   host_names.h           link name of every operation (HOST_INCLUDE_DIR)
#   lib<name>.map          ELF version nodes of each library (HOST_VERSION_SCRIPT_<lib>;
#                          the node names alone in HOST_VERSIONS_<lib>)
#   libmx.so, ... (ELF)    stub libraries that give plug-ins the names and versions
#   libmx.dll.a, ... (PE)  import libraries made from lib<name>.def
#   lib<name>.tbd (MACHO)  text stubs of the @rpath libraries and of libSystem
# and the target host_stubs, which a plug-in links to bind the host.

set(HOST_GEN_DIR "${CMAKE_BINARY_DIR}/host")
set(HOST_INCLUDE_DIR "${HOST_GEN_DIR}" "${CMAKE_CURRENT_LIST_DIR}")
file(MAKE_DIRECTORY "${HOST_GEN_DIR}/stubs")

# Link name and ELF version of an operation in this build.
function(host_binding name binding out_link out_version)
  set(link "${name}")
  set(version "")
  if(MEX_GENERATION EQUAL 700)
    set(version v7.0)
    if(binding STREQUAL "sized")
      set(link "${name}_700")
    endif()
  elseif(binding STREQUAL "sized")
    if(HOST_FORMAT STREQUAL "ELF")
      set(version v7.3)
    else()
      set(link "${name}_730")
    endif()
  endif()
  set(${out_link} "${link}" PARENT_SCOPE)
  set(${out_version} "${version}" PARENT_SCOPE)
endfunction()

file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/operations.txt" _host_rows REGEX "^[A-Za-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_LIST_DIR}/operations.txt")

set(_names_h "/* Generated from host/operations.txt: link names of this build. */\n")
foreach(lib IN LISTS HOST_LIBRARIES)
  set(_links_${lib} "")
  set(_versions_${lib} "")
endforeach()
foreach(row IN LISTS _host_rows)
  string(REGEX MATCHALL "[^ \t]+" f "${row}")
  list(GET f 0 name)
  list(GET f 1 lib)
  list(GET f 2 binding)
  host_binding(${name} ${binding} link version)
  if(NOT link STREQUAL name)
    string(APPEND _names_h "#define ${name} ${link}\n")
  endif()
  list(APPEND _links_${lib} "${link}")
  if(version)
    list(APPEND _versions_${lib} "${version}")
    list(APPEND _node_${lib}_${version} "${link}")
  endif()
endforeach()
file(CONFIGURE OUTPUT "${HOST_GEN_DIR}/host_names.h" CONTENT "${_names_h}")

add_library(host_stubs INTERFACE)
if(HOST_FORMAT STREQUAL "MACHO")
  include("${CMAKE_CURRENT_LIST_DIR}/tbd.cmake")
endif()

foreach(lib IN LISTS HOST_LIBRARIES)
  list(REMOVE_DUPLICATES _versions_${lib})
  set(HOST_VERSIONS_${lib} ${_versions_${lib}})
  if(HOST_FORMAT STREQUAL "ELF")
    # Version script: one node per version; other names stay unversioned.
    set(map "")
    foreach(v IN LISTS _versions_${lib})
      list(JOIN _node_${lib}_${v} "; " syms)
      string(APPEND map "${v} { global: ${syms}; };\n")
    endforeach()
    set(HOST_VERSION_SCRIPT_${lib} "")
    if(map)
      set(HOST_VERSION_SCRIPT_${lib} "${HOST_GEN_DIR}/lib${lib}.map")
      file(CONFIGURE OUTPUT "${HOST_VERSION_SCRIPT_${lib}}" CONTENT "${map}")
    endif()
    # Stub library: every name as an empty function, under the host's soname.
    set(src "/* Generated: names of the host's lib${lib}, for linking only. */\n")
    foreach(link IN LISTS _links_${lib})
      string(APPEND src "void ${link}(void) {}\n")
    endforeach()
    if(NOT _links_${lib})
      string(APPEND src "typedef int empty_library;\n")
    endif()
    file(CONFIGURE OUTPUT "${HOST_GEN_DIR}/stub_${lib}.c" CONTENT "${src}")
    add_library(host_stub_${lib} SHARED "${HOST_GEN_DIR}/stub_${lib}.c")
    set_target_properties(host_stub_${lib} PROPERTIES OUTPUT_NAME ${lib}
      LIBRARY_OUTPUT_DIRECTORY "${HOST_GEN_DIR}/stubs")
    if(HOST_VERSION_SCRIPT_${lib})
      target_link_options(host_stub_${lib} PRIVATE
        "LINKER:--version-script=${HOST_VERSION_SCRIPT_${lib}}")
    endif()
    add_dependencies(host_stubs host_stub_${lib})
  elseif(HOST_FORMAT STREQUAL "PE")
    set(def "LIBRARY lib${lib}.dll\nEXPORTS\n")
    foreach(link IN LISTS _links_${lib})
      string(APPEND def "  ${link}\n")
    endforeach()
    file(CONFIGURE OUTPUT "${HOST_GEN_DIR}/lib${lib}.def" CONTENT "${def}")
    set(implib "${HOST_GEN_DIR}/stubs/lib${lib}.dll.a")
    add_custom_command(OUTPUT "${implib}"
      COMMAND "${CMAKE_DLLTOOL}" -d "${HOST_GEN_DIR}/lib${lib}.def" -l "${implib}"
      DEPENDS "${HOST_GEN_DIR}/lib${lib}.def" VERBATIM)
    add_custom_target(host_stub_${lib} DEPENDS "${implib}")
    add_dependencies(host_stubs host_stub_${lib})
  elseif(HOST_FORMAT STREQUAL "MACHO")
    host_write_tbd(${lib} "${_links_${lib}}")
  endif()
endforeach()
if(HOST_FORMAT STREQUAL "MACHO")
  host_write_system_tbd()
endif()

if(HOST_FORMAT STREQUAL "ELF" OR HOST_FORMAT STREQUAL "PE")
  set(_libs "")
  foreach(lib IN LISTS HOST_LIBRARIES)
    list(APPEND _libs "-l${lib}")
  endforeach()
  # Named by -L/-l so that no run path into the build tree is recorded; every
  # named library stays needed, used or not.
  if(HOST_FORMAT STREQUAL "ELF")
    target_link_options(host_stubs INTERFACE "-L${HOST_GEN_DIR}/stubs")
    target_link_libraries(host_stubs INTERFACE "-Wl,--no-as-needed" ${_libs})
  else()
    # The PE linker orders the import table by the import libraries' paths:
    # relative to the tree, where the plug-ins are linked, ours sort after the
    # system's wherever the checkout lies, and the files' bytes stay the same.
    file(RELATIVE_PATH _stubs "${CMAKE_BINARY_DIR}" "${HOST_GEN_DIR}/stubs")
    target_link_options(host_stubs INTERFACE "-L${_stubs}")
    target_link_libraries(host_stubs INTERFACE ${_libs})
  endif()
endif()
