# The firmware bridge's interface, crvcallbios.idl, compiled with widl:
#   vel_compile_bridge_idl(OUT_DIR) makes, in OUT_DIR,
#     crvcallbios.h      the interface and its identifiers for C and C++
#     crvcallbios_i.c    the identifiers' definitions (IID_IcrvCallBios,
#                        CLSID_crvCallBios, LIBID_crvwmiexLib)
#     crvcallbios.tlb    the type library (the bridge embeds it)
# and returns their paths in VEL_BRIDGE_HEADER, VEL_BRIDGE_IIDS, VEL_BRIDGE_TLB.
# The library (src/platform) and the bridge stand-in (stand-ins/bridge) each
# compile it for themselves.
set(VEL_BRIDGE_IDL_DIR ${CMAKE_CURRENT_LIST_DIR})

# The type library imports IDispatch from stdole2.tlb, which Wine installs.
find_path(VEL_STDOLE2_DIR stdole2.tlb
  PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
        /usr/lib/wine/i386-windows /usr/lib/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine /usr/lib/wine
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VEL_STDOLE2_DIR)
  message(FATAL_ERROR "stdole2.tlb (Wine's) not found: run scripts/setup.sh")
endif()

function(vel_compile_bridge_idl out_dir)
  set(idl ${VEL_BRIDGE_IDL_DIR}/crvcallbios.idl)
  set(deps ${idl} ${VEL_BRIDGE_IDL_DIR}/bridge_automation.idl)
  file(MAKE_DIRECTORY ${out_dir})
  configure_file(${VEL_BRIDGE_IDL_DIR}/bridge_automation.h ${out_dir}/bridge_automation.h COPYONLY)
  set(widl ${VEL_WIDL} -I ${VEL_BRIDGE_IDL_DIR})
  add_custom_command(
    OUTPUT ${out_dir}/crvcallbios.h ${out_dir}/crvcallbios_i.c ${out_dir}/crvcallbios.tlb
    COMMAND ${widl} -h -o ${out_dir}/crvcallbios.h ${idl}
    COMMAND ${widl} -u -o ${out_dir}/crvcallbios_i.c ${idl}
    COMMAND ${widl} -L ${VEL_STDOLE2_DIR} -t -o ${out_dir}/crvcallbios.tlb ${idl}
    DEPENDS ${deps}
    COMMENT "Compiling the firmware bridge interface (widl)"
    VERBATIM)
  set(VEL_BRIDGE_HEADER ${out_dir}/crvcallbios.h PARENT_SCOPE)
  set(VEL_BRIDGE_IIDS ${out_dir}/crvcallbios_i.c PARENT_SCOPE)
  set(VEL_BRIDGE_TLB ${out_dir}/crvcallbios.tlb PARENT_SCOPE)
endfunction()
