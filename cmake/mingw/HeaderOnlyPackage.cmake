# A header-only package of the build machine for the Windows cross build: Debian's packages offer their
# headers with the include folder /usr/include, which the cross compiler must never see (the build
# machine's C library lives there). da_header_only_package puts the library's own header folder alone on
# the path of an imported target: a folder of the build tree that holds a link to /usr/include/<folder>.
function(da_header_only_package target folder probe)
  if(TARGET ${target})
    return()
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/header-only/${folder})
  if(NOT EXISTS ${include_dir}/${folder}/${probe})
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK /usr/include/${folder} ${include_dir}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
endfunction()
