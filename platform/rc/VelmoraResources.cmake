# velmora_add_resources(TARGET RCFILE [INCLUDE_DIRS dir...] [DEPENDS file...])
#
# Compiles RCFILE with velmora-rc at build time and adds the generated source to TARGET, whose
# program then finds the resources through FindResourceW, LoadStringW and the rest. The files the
# script reads (#include files, icons, manifests) are tracked through a dependency file; DEPENDS
# adds further files by hand. TARGET must link sim_platform. The generated source is added to
# the target itself (not through a library), so that its registration always runs.
function(velmora_add_resources target rcfile)
    cmake_parse_arguments(ARG "" "" "INCLUDE_DIRS;DEPENDS" ${ARGN})
    get_filename_component(rc_path "${rcfile}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(rc_name "${rc_path}" NAME_WE)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    set(out "${out_dir}/${rc_name}_rc.cpp")
    set(include_args)
    foreach(dir IN LISTS ARG_INCLUDE_DIRS)
        get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND include_args -I "${dir}")
    endforeach()
    file(MAKE_DIRECTORY "${out_dir}")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND velmora-rc ${include_args} --depfile "${out}.d" -o "${out}" "${rc_path}"
        DEPENDS velmora-rc "${rc_path}" ${ARG_DEPENDS}
        DEPFILE "${out}.d"
        COMMENT "Compiling resources ${rc_name}.rc for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
endfunction()
