# Text stubs (.tbd, version 4) of the libraries a Mach-O plug-in binds: the
# host's @rpath/lib<name>.dylib and the system's /usr/lib/libSystem.B.dylib.
# ld64.lld reads them as the libraries themselves, so each plug-in records
# the install names and binds every import to its library (two-level
# namespace) without an SDK or a host.  Each stub is linked into host_stubs
# in the order written: the host's libraries first, the system's last.
include_guard(GLOBAL)

# _tbd_write(FILE INSTALL_NAME COMPATIBILITY SYMBOLS): one stub for this
# build's target.  A plug-in records COMPATIBILITY as the least version of the
# library it accepts.
function(_tbd_write file install_name compatibility symbols)
  set(target "${CMAKE_SYSTEM_PROCESSOR}-macos")
  set(tbd "--- !tapi-tbd\ntbd-version:     4\ntargets:         [ ${target} ]\n")
  string(APPEND tbd "install-name:    '${install_name}'\n")
  string(APPEND tbd "current-version: ${compatibility}\n")
  string(APPEND tbd "compatibility-version: ${compatibility}\n")
  if(symbols)
    list(JOIN symbols ", " syms)
    string(APPEND tbd "exports:\n  - targets:         [ ${target} ]\n")
    string(APPEND tbd "    symbols:         [ ${syms} ]\n")
  endif()
  string(APPEND tbd "...\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${tbd}")
  # By path, so that the library is named whether or not anything of it is used.
  target_link_libraries(host_stubs INTERFACE "${file}")
endfunction()

# host_write_tbd(LIB LINKS): the host's lib<LIB>, reached through the host's
# run path, with the C link names LINKS; any version of it will do.
function(host_write_tbd lib links)
  set(symbols "")
  foreach(link IN LISTS links)
    list(APPEND symbols "_${link}")
  endforeach()
  _tbd_write("${HOST_GEN_DIR}/stubs/lib${lib}.tbd" "@rpath/lib${lib}.dylib" 0 "${symbols}")
endfunction()

# host_write_system_tbd(): the system library with SYSTEM_NAMES (Mach-O names).
function(host_write_system_tbd)
  _tbd_write("${HOST_GEN_DIR}/stubs/libSystem.tbd" "/usr/lib/libSystem.B.dylib" 1
             "${SYSTEM_NAMES}")
endfunction()
